/*
 * Helpers for checking SignedData digests with OpenSSL: they map an algorithm identifier to one of
 * four SHA digests, refuse a SignedData whose digest set or any signer names another, compare a
 * computed digest with an expected octet string, and drain a BIO chain so its digest BIOs see
 * every byte.
 */
#include "host/trust/digest_algorithms.h"

#include <array>

#include <openssl/crypto.h>
#include <openssl/objects.h>

namespace host::trust {

const EVP_MD* known_digest(const X509_ALGOR* algorithm) {
    if (algorithm == nullptr) return nullptr;
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    switch (OBJ_obj2nid(oid)) {
        case NID_sha1: return EVP_sha1();
        case NID_sha256: return EVP_sha256();
        case NID_sha384: return EVP_sha384();
        case NID_sha512: return EVP_sha512();
        default: return nullptr;
    }
}

bool names_known_digests_only(const PKCS7* signed_data) {
    // Only a signed PKCS7 has d.sign, so the type is checked before it is read.
    if (!PKCS7_type_is_signed(signed_data) || signed_data->d.sign == nullptr) return false;
    const STACK_OF(X509_ALGOR)* digests = signed_data->d.sign->md_algs;
    for (int i = 0; i < sk_X509_ALGOR_num(digests); ++i) {
        if (known_digest(sk_X509_ALGOR_value(digests, i)) == nullptr) return false;
    }
    const STACK_OF(PKCS7_SIGNER_INFO)* signers = signed_data->d.sign->signer_info;
    for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
        const PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, i);
        if (known_digest(signer->digest_alg) == nullptr) return false;
    }
    return true;
}

bool digest_equals(const EVP_MD* digest, const unsigned char* data, std::size_t length,
                   const ASN1_OCTET_STRING* expected) {
    unsigned char actual[EVP_MAX_MD_SIZE];
    unsigned int actual_length = 0;
    if (EVP_Digest(data, length, actual, &actual_length, digest, nullptr) != 1) return false;
    // The lengths are compared first so that the memcmp never reads past either buffer; a missing
    // expected value fails.
    return expected != nullptr && static_cast<unsigned int>(ASN1_STRING_length(expected)) == actual_length &&
           CRYPTO_memcmp(ASN1_STRING_get0_data(expected), actual, actual_length) == 0;
}

bool read_through(BIO* chain) {
    std::array<char, 4096> sink;
    int got = 0;
    while ((got = BIO_read(chain, sink.data(), static_cast<int>(sink.size()))) > 0) {
    }
    // A last result that is not zero counts only when the chain itself reports its end.
    return got == 0 || BIO_eof(chain) == 1;
}

}  // namespace host::trust

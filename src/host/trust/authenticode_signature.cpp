/*
 * Decodes an Authenticode signature blob and checks its PKCS#7 signature. decode_authenticode
 * bounds the size, checks the SignedData layout and parses PKCS#7 with OpenSSL. It then hands the
 * result to decode, which extracts the SpcIndirectDataContent to get the image hash, its digest
 * algorithm and the signed content bytes. verify_signed_content later verifies the signer over
 * those bytes and leaves the certificate chain to a separate check. Both public functions clear
 * OpenSSL's error queue before returning.
 */
#include "host/trust/authenticode_signature.h"

#include <climits>

#include <openssl/err.h>

#include "host/trust/asn1_values.h"
#include "host/trust/der_reader.h"
#include "host/trust/digest_algorithms.h"
#include "host/trust/oids.h"
#include "host/trust/signed_data_layout.h"
#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

Result<AuthenticodeSignature> decode(Pkcs7Ptr pkcs7) {
    if (!PKCS7_type_is_signed(pkcs7.get()) || pkcs7->d.sign == nullptr || pkcs7->d.sign->contents == nullptr) {
        return make_error(text::kMalformedSignature);
    }
    const PKCS7* contents = pkcs7->d.sign->contents;
    // The inner content must be typed SpcIndirectData and carried as an opaque SEQUENCE. Its bytes
    // are then walked with DerReader rather than through an OpenSSL type.
    if (contents->type == nullptr || !oid_is(contents->type, oid::kSpcIndirectData) || contents->d.other == nullptr ||
        contents->d.other->type != V_ASN1_SEQUENCE) {
        return make_error(text::kMalformedSignature);
    }
    const ASN1_STRING* sequence = contents->d.other->value.sequence;

    // SpcIndirectDataContent ::= SEQUENCE { data SpcAttributeTypeAndOptionalValue, messageDigest DigestInfo }
    DerReader outer({ASN1_STRING_get0_data(sequence), static_cast<std::size_t>(ASN1_STRING_length(sequence))});
    const auto indirect = outer.next_if(kDerSequence);
    if (!indirect) return make_error(text::kMalformedSignature);
    DerReader fields(indirect->content);
    const auto data = fields.next_if(kDerSequence);
    const auto digest_info = fields.next_if(kDerSequence);
    if (!data || !digest_info) return make_error(text::kMalformedSignature);
    // DigestInfo is parsed from its whole encoding, including tag and length, because d2i_X509_SIG
    // expects a complete element.
    const unsigned char* p = digest_info->whole.data();
    X509SigPtr sig(d2i_X509_SIG(nullptr, &p, static_cast<long>(digest_info->whole.size())));
    if (!sig) return make_error(text::kMalformedSignature);

    AuthenticodeSignature signature;
    signature.signed_content.assign(indirect->content.begin(), indirect->content.end());
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* hash = nullptr;
    X509_SIG_get0(sig.get(), &algorithm, &hash);
    signature.digest = known_digest(algorithm);
    // An algorithm that known_digest does not recognize is reported as kBadDigest, not as a
    // malformed signature.
    if (signature.digest == nullptr) return make_error(text::kBadDigest);
    const unsigned char* hash_bytes = ASN1_STRING_get0_data(hash);
    signature.image_hash.assign(hash_bytes, hash_bytes + ASN1_STRING_length(hash));
    signature.pkcs7 = std::move(pkcs7);
    return signature;
}

}  // namespace

Result<AuthenticodeSignature> decode_authenticode(const std::vector<unsigned char>& der) {
    // d2i_PKCS7 takes a long length, so a larger buffer is refused before the cast.
    if (der.size() > static_cast<std::size_t>(LONG_MAX)) return make_error(text::kMalformedSignature);
    if (auto layout = check_signed_data_layout(der); !layout) return layout.error();
    const unsigned char* p = der.data();
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())));
    auto decoded =
        pkcs7 ? decode(std::move(pkcs7)) : Result<AuthenticodeSignature>(make_error(text::kMalformedSignature));
    // This clears the errors OpenSSL queued while parsing, so they do not surface in later OpenSSL
    // error reports.
    ERR_clear_error();
    return decoded;
}

Result<void> verify_signed_content(const AuthenticodeSignature& signature) {
    if (!names_known_digests_only(signature.pkcs7.get())) return make_error(text::kBadDigest);
    // The memory BIO reads directly from signed_content, so `signature` must outlive the verify
    // call.
    BioPtr content(BIO_new_mem_buf(signature.signed_content.data(), static_cast<int>(signature.signed_content.size())));
    // The chain is checked on its own afterwards, for a precise verdict.
    const int verified = content ? PKCS7_verify(signature.pkcs7.get(), nullptr, nullptr, content.get(), nullptr,
                                                PKCS7_NOVERIFY | PKCS7_BINARY)
                                 : 0;
    ERR_clear_error();
    // Any result other than 1, including a failed BIO allocation, is reported as a bad digest.
    if (verified != 1) return make_error(text::kBadDigest);
    return {};
}

}  // namespace host::trust

/*
 * Checks an Authenticode countersignature and yields its signing time. The SignerInfo is decoded,
 * and its digest and signingTime attribute are read. Its authority is found among the SignedData's
 * certificates by issuer and serial. The signature is verified over the digest of
 * subject.signature_value, and authority_may_stamp then judges the authority at that time. Any
 * failure yields nullopt.
 */
#include <openssl/bio.h>
#include <openssl/objects.h>

#include "host/trust/asn1_values.h"
#include "host/trust/digest_algorithms.h"
#include "host/trust/openssl_ptr.h"
#include "host/trust/time_stamp_forms.h"

namespace host::trust {
namespace {

// `data` run through a digest BIO, as OpenSSL's signer-info check wants it.
BioChainPtr digested(const EVP_MD* digest, const ASN1_OCTET_STRING* data) {
    // Until BIO_push links `source` below the digest BIO, it is owned here alone, so the failure
    // path frees it directly.
    BioChainPtr chain(BIO_new(BIO_f_md()));
    BIO* source = BIO_new_mem_buf(ASN1_STRING_get0_data(data), ASN1_STRING_length(data));
    if (!chain || source == nullptr || BIO_set_md(chain.get(), digest) != 1) {
        BIO_free(source);
        return nullptr;
    }
    BIO_push(chain.get(), source);
    // Reading the data through the chain feeds it to the digest, which PKCS7_signatureVerify then
    // takes from the BIO.
    if (!read_through(chain.get())) return nullptr;
    return chain;
}

std::optional<std::time_t> signing_time(const PKCS7_SIGNER_INFO* signer) {
    const ASN1_TYPE* value = PKCS7_get_signed_attribute(signer, NID_pkcs9_signingTime);
    // Only the two ASN.1 time types are accepted. For either type, value.utctime refers to the
    // same ASN1_TIME.
    if (value == nullptr || (value->type != V_ASN1_UTCTIME && value->type != V_ASN1_GENERALIZEDTIME)) {
        return std::nullopt;
    }
    return to_time(value->value.utctime);
}

}  // namespace

std::optional<std::time_t> countersignature_time(const ASN1_STRING* countersignature, PKCS7* signed_data,
                                                 const StampSubject& subject) {
    const unsigned char* p = ASN1_STRING_get0_data(countersignature);
    SignerInfoPtr signer(d2i_PKCS7_SIGNER_INFO(nullptr, &p, ASN1_STRING_length(countersignature)));
    // Without issuer and serial, the authority's certificate could not be looked up further down.
    if (!signer || signer->issuer_and_serial == nullptr) return std::nullopt;
    const EVP_MD* digest = known_digest(signer->digest_alg);
    const auto time = signing_time(signer.get());
    if (digest == nullptr || !time) return std::nullopt;

    STACK_OF(X509)* certificates = signed_data->d.sign->cert;
    X509* authority = X509_find_by_issuer_and_serial(certificates, signer->issuer_and_serial->issuer,
                                                     signer->issuer_and_serial->serial);
    // The countersignature covers subject.signature_value, so that value is what gets digested.
    BioChainPtr content = digested(digest, subject.signature_value);
    // Checks the messageDigest attribute against the content's digest and the
    // signature over the signed attributes.
    if (authority == nullptr || !content ||
        PKCS7_signatureVerify(content.get(), signed_data, signer.get(), authority) != 1 ||
        !authority_may_stamp(authority, certificates, *time, subject)) {
        return std::nullopt;
    }
    return time;
}

}  // namespace host::trust

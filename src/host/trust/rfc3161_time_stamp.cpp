#include <openssl/ess.h>
#include <openssl/ts.h>

#include "host/trust/asn1_values.h"
#include "host/trust/digest_algorithms.h"
#include "host/trust/openssl_ptr.h"
#include "host/trust/public_keys.h"
#include "host/trust/time_stamp_forms.h"

namespace host::trust {
namespace {

using SigningCertificatePtr = OpenSslPtr<ESS_SIGNING_CERT, ESS_SIGNING_CERT_free>;
using SigningCertificateV2Ptr = OpenSslPtr<ESS_SIGNING_CERT_V2, ESS_SIGNING_CERT_V2_free>;

// The signer's signed attribute `nid`, decoded; nullptr when it is absent or malformed.
template <class Ptr, auto Decode>
Ptr signed_attribute(PKCS7_SIGNER_INFO* signer, int nid) {
    const ASN1_TYPE* value = PKCS7_get_signed_attribute(signer, nid);
    if (value == nullptr || value->type != V_ASN1_SEQUENCE) return nullptr;
    const unsigned char* p = ASN1_STRING_get0_data(value->value.sequence);
    return Ptr(Decode(nullptr, &p, ASN1_STRING_length(value->value.sequence)));
}

// Whether the signer's signing-certificate attribute (either version) names
// `certificate` first and no certificate that the token does not carry:
// otherwise any certificate for the same key, with other extensions, could
// stand in for the authority's.
bool names_its_certificate(PKCS7* token, PKCS7_SIGNER_INFO* signer, X509* certificate) {
    const auto v1 = signed_attribute<SigningCertificatePtr, d2i_ESS_SIGNING_CERT>(
        signer, NID_id_smime_aa_signingCertificate);
    const auto v2 = signed_attribute<SigningCertificateV2Ptr, d2i_ESS_SIGNING_CERT_V2>(
        signer, NID_id_smime_aa_signingCertificateV2);
    X509ListPtr carried(sk_X509_new_null());
    if (!carried || sk_X509_push(carried.get(), certificate) <= 0) return false;
    STACK_OF(X509)* bag = token->d.sign->cert;
    for (int i = 0; i < sk_X509_num(bag); ++i) {
        X509* other = sk_X509_value(bag, i);
        if (other != certificate && sk_X509_push(carried.get(), other) <= 0) return false;
    }
    return OSSL_ESS_check_signing_certs(v1.get(), v2.get(), carried.get(), 1) == 1;
}

// The certificate of the token's one signer among those it carries, when
// the token names it and its signature over the TSTInfo verifies with its
// key; none otherwise.
X509* verified_signer(PKCS7* token) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token);
    if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return nullptr;
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    if (signer->issuer_and_serial == nullptr) return nullptr;
    X509* certificate = X509_find_by_issuer_and_serial(token->d.sign->cert, signer->issuer_and_serial->issuer,
                                                       signer->issuer_and_serial->serial);
    if (certificate == nullptr || !names_its_certificate(token, signer, certificate)) return nullptr;
    BioChainPtr content(PKCS7_dataInit(token, nullptr));
    if (!content || !read_through(content.get())) return nullptr;
    return PKCS7_signatureVerify(content.get(), token, signer, certificate) == 1 ? certificate : nullptr;
}

}  // namespace

std::optional<std::time_t> rfc3161_time(const ASN1_STRING* token_der, const StampSubject& subject) {
    const unsigned char* p = ASN1_STRING_get0_data(token_der);
    Pkcs7Ptr token(d2i_PKCS7(nullptr, &p, ASN1_STRING_length(token_der)));
    if (!token || !names_known_digests_only(token.get()) || !usable_certificate_keys(token->d.sign->cert)) {
        return std::nullopt;
    }
    TstInfoPtr info(PKCS7_to_TS_TST_INFO(token.get()));
    if (!info) return std::nullopt;

    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(info.get());
    const EVP_MD* digest = known_digest(TS_MSG_IMPRINT_get_algo(imprint));
    if (digest == nullptr || !digest_equals(digest, ASN1_STRING_get0_data(subject.signature_value),
                                            static_cast<std::size_t>(ASN1_STRING_length(subject.signature_value)),
                                            TS_MSG_IMPRINT_get_msg(imprint))) {
        return std::nullopt;
    }
    const auto time = to_time(TS_TST_INFO_get_time(info.get()));
    if (!time) return std::nullopt;

    // The token's own signature first, since it needs no trust store; then
    // its authority, judged as a countersignature's is.
    X509* authority = verified_signer(token.get());
    if (authority == nullptr || !authority_may_stamp(authority, token->d.sign->cert, *time, subject)) {
        return std::nullopt;
    }
    return time;
}

}  // namespace host::trust

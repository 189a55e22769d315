#include <openssl/ts.h>

#include "host/trust/asn1_values.h"
#include "host/trust/digest_algorithms.h"
#include "host/trust/openssl_ptr.h"
#include "host/trust/public_keys.h"
#include "host/trust/time_stamp_forms.h"

namespace host::trust {
namespace {

// The token's own signature over its TSTInfo, by the certificate of its one
// signer among those it carries; none when that does not verify.
X509* verified_signer(PKCS7* token) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(token);
    if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return nullptr;
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    if (signer->issuer_and_serial == nullptr) return nullptr;
    X509* certificate = X509_find_by_issuer_and_serial(token->d.sign->cert, signer->issuer_and_serial->issuer,
                                                       signer->issuer_and_serial->serial);
    BioChainPtr content(certificate != nullptr ? PKCS7_dataInit(token, nullptr) : nullptr);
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
    // OpenSSL's own check, which adds the authority's certificate named in
    // the signed attributes and its time-stamping purpose; then our rules.
    X509* authority = verified_signer(token.get());
    if (authority == nullptr ||
        TS_RESP_verify_signature(token.get(), nullptr, subject.store.at(*time), nullptr) != 1 ||
        !authority_may_stamp(authority, token->d.sign->cert, *time, subject)) {
        return std::nullopt;
    }
    return time;
}

}  // namespace host::trust

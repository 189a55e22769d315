#include "host/trust/time_stamp.h"

#include <openssl/err.h>

#include "host/trust/asn1_values.h"
#include "host/trust/oids.h"
#include "host/trust/public_keys.h"
#include "host/trust/time_stamp_forms.h"

namespace host::trust {
namespace {

// Real files carry one stamp, and the desktop's own check takes the first
// valid one; each weighed costs a signature check, so a file that carries
// thousands gets no more than these looked at.
constexpr int kStampsWeighed = 4;

enum class StampForm { None, Rfc3161, Countersignature };

StampForm form_of(const ASN1_OBJECT* type) {
    if (oid_is(type, oid::kCountersignature)) return StampForm::Countersignature;
    return oid_is(type, oid::kRfc3161TimeStamp) ? StampForm::Rfc3161 : StampForm::None;
}

std::optional<std::time_t> first_valid_stamp(PKCS7* pkcs7, const STACK_OF(X509_ATTRIBUTE)* attributes,
                                             const StampSubject& subject) {
    const std::time_t now = std::time(nullptr);
    int weighed = 0;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes) && weighed < kStampsWeighed; ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
        const StampForm form = form_of(X509_ATTRIBUTE_get0_object(attribute));
        if (form == StampForm::None) continue;
        for (int j = 0; j < X509_ATTRIBUTE_count(attribute) && weighed < kStampsWeighed; ++j, ++weighed) {
            const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attribute, j);
            if (value == nullptr || value->type != V_ASN1_SEQUENCE) continue;
            const auto time = form == StampForm::Rfc3161
                                  ? rfc3161_time(value->value.sequence, subject)
                                  : countersignature_time(value->value.sequence, pkcs7, subject);
            // A stamp from the future would let the chain be judged at a time
            // that has not come.
            if (time && *time <= now) return time;
        }
    }
    return std::nullopt;
}

}  // namespace

bool authority_may_stamp(X509* authority, STACK_OF(X509)* untrusted, std::time_t time, const StampSubject& subject) {
    // Whoever holds the signer's key could stamp any time at all.
    if (same_public_key(X509_get0_pubkey(authority), subject.signer_key)) return false;
    return verify_chain(subject.store.at(time), authority, untrusted, Usage::TimeStamping).ok();
}

std::optional<std::time_t> verified_time_stamp(PKCS7* pkcs7, X509* signer, TrustStore& store) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(pkcs7);
    if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return std::nullopt;
    const PKCS7_SIGNER_INFO* signed_by = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    const StampSubject subject{signed_by->enc_digest, X509_get0_pubkey(signer), store};
    auto time = first_valid_stamp(pkcs7, signed_by->unauth_attr, subject);
    ERR_clear_error();
    return time;
}

}  // namespace host::trust

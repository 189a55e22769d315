#include "host/trust/time_stamp.h"

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "host/trust/asn1_values.h"
#include "host/trust/time_stamp_forms.h"

namespace host::trust {
namespace {

constexpr const char* kRfc3161TimeStampOid = "1.3.6.1.4.1.311.3.3.1";

std::optional<std::time_t> stamped_time(const ASN1_OBJECT* type, const ASN1_TYPE* value, PKCS7* pkcs7,
                                        const ASN1_OCTET_STRING* signature_value) {
    if (value == nullptr || value->type != V_ASN1_SEQUENCE) return std::nullopt;
    if (oid_is(type, kRfc3161TimeStampOid)) return rfc3161_time(value->value.sequence, signature_value);
    if (OBJ_obj2nid(type) == NID_pkcs9_countersignature) {
        return countersignature_time(value->value.sequence, pkcs7, signature_value);
    }
    return std::nullopt;
}

std::optional<std::time_t> first_valid_stamp(PKCS7* pkcs7) {
    const std::time_t now = std::time(nullptr);
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(pkcs7);
    if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) return std::nullopt;
    const PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    const STACK_OF(X509_ATTRIBUTE)* attributes = signer->unauth_attr;
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(attributes, i);
        for (int j = 0; j < X509_ATTRIBUTE_count(attribute); ++j) {
            auto time = stamped_time(X509_ATTRIBUTE_get0_object(attribute), X509_ATTRIBUTE_get0_type(attribute, j),
                                     pkcs7, signer->enc_digest);
            // A stamp from the future would let the chain be judged at a time
            // that has not come.
            if (time && *time <= now) return time;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::time_t> verified_time_stamp(PKCS7* pkcs7) {
    auto time = first_valid_stamp(pkcs7);
    ERR_clear_error();
    return time;
}

}  // namespace host::trust

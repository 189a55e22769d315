#pragma once

#include <ctime>
#include <optional>

#include <openssl/asn1.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "host/trust/certificate_chain.h"

namespace host::trust {

// What a stamp vouches for: the signer's signature value, made with the
// signer's key, and the store its authority must chain to.
struct StampSubject {
    const ASN1_OCTET_STRING* signature_value;
    const EVP_PKEY* signer_key;
    TrustStore& store;
};

// The time of an RFC 3161 token (a SignedData over a TSTInfo) whose message
// imprint is the digest of the signature value; none unless it verifies.
[[nodiscard]] std::optional<std::time_t> rfc3161_time(const ASN1_STRING* token, const StampSubject& subject);

// The signing time of a PKCS #9 countersignature (a SignerInfo whose
// certificate travels in `signed_data`) over the signature value; none
// unless it verifies.
[[nodiscard]] std::optional<std::time_t> countersignature_time(const ASN1_STRING* countersignature,
                                                               PKCS7* signed_data, const StampSubject& subject);

// Whether `authority`, whose own signature over a stamp made at `time` has
// verified, may vouch for it: a key other than the signer's, and a chain
// through `untrusted` to the store at that time that is fit for time stamping.
[[nodiscard]] bool authority_may_stamp(X509* authority, STACK_OF(X509)* untrusted, std::time_t time,
                                       const StampSubject& subject);

}  // namespace host::trust

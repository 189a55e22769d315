#pragma once

#include <ctime>
#include <optional>

#include <openssl/asn1.h>
#include <openssl/pkcs7.h>

namespace host::trust {

// The time of an RFC 3161 token (a SignedData over a TSTInfo) whose message
// imprint is the digest of `signature_value`; none unless it verifies.
[[nodiscard]] std::optional<std::time_t> rfc3161_time(const ASN1_STRING* token,
                                                      const ASN1_OCTET_STRING* signature_value);

// The signing time of a PKCS #9 countersignature (a SignerInfo whose
// certificate travels in `signed_data`) over `signature_value`; none unless
// it verifies.
[[nodiscard]] std::optional<std::time_t> countersignature_time(const ASN1_STRING* countersignature,
                                                               PKCS7* signed_data,
                                                               const ASN1_OCTET_STRING* signature_value);

}  // namespace host::trust

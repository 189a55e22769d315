#pragma once

#include <ctime>
#include <optional>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "host/trust/certificate_chain.h"

namespace host::trust {

// The time that a valid time stamp on the one signer's signature vouches
// for: an RFC 3161 token (unsigned attribute 1.3.6.1.4.1.311.3.3.1) or a
// PKCS #9 countersignature (1.2.840.113549.1.9.6) whose own signature covers
// the signer's signature value, by an authority that may stamp time, holds a
// key other than `signer`'s and chains to `store` at the time stamped. Only
// the first few stamps are weighed. None when there is no such stamp, or when
// it names a time still to come.
[[nodiscard]] std::optional<std::time_t> verified_time_stamp(PKCS7* pkcs7, X509* signer, TrustStore& store);

}  // namespace host::trust

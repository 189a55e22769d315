#pragma once

#include <ctime>
#include <optional>
#include <span>

#include <openssl/asn1.h>

namespace host::trust {

// Whether `object` is the OID whose DER content octets are `oid` (oids.h).
[[nodiscard]] bool oid_is(const ASN1_OBJECT* object, std::span<const unsigned char> oid);

// A UTCTime or GeneralizedTime as seconds since the epoch.
[[nodiscard]] std::optional<std::time_t> to_time(const ASN1_TIME* time);

}  // namespace host::trust

#pragma once

#include <ctime>
#include <optional>

#include <openssl/asn1.h>

namespace host::trust {

// Whether `object` is the OID written in dotted form.
[[nodiscard]] bool oid_is(const ASN1_OBJECT* object, const char* dotted);

// A UTCTime or GeneralizedTime as seconds since the epoch.
[[nodiscard]] std::optional<std::time_t> to_time(const ASN1_TIME* time);

}  // namespace host::trust

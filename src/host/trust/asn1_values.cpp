/*
 * Provides OpenSSL ASN.1 helpers. oid_is compares an object's DER content octets byte for byte,
 * and to_time reads the struct tm as UTC through timegm, so no local time zone applies.
 */
#include "host/trust/asn1_values.h"

#include <cstring>

#include <openssl/objects.h>

namespace host::trust {

bool oid_is(const ASN1_OBJECT* object, std::span<const unsigned char> oid) {
    return object != nullptr && OBJ_length(object) == oid.size() &&
           std::memcmp(OBJ_get0_data(object), oid.data(), oid.size()) == 0;
}

std::optional<std::time_t> to_time(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
    return timegm(&parts);
}

}  // namespace host::trust

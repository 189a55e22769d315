#include "host/trust/asn1_values.h"

#include <cstring>

#include <openssl/objects.h>

namespace host::trust {

bool oid_is(const ASN1_OBJECT* object, const char* dotted) {
    char text[80];
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text && std::strcmp(text, dotted) == 0;
}

std::optional<std::time_t> to_time(const ASN1_TIME* time) {
    std::tm parts{};
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
    return timegm(&parts);
}

}  // namespace host::trust

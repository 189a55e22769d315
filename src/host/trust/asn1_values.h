#pragma once

#include <openssl/asn1.h>

namespace host::trust {

// Whether `object` is the OID written in dotted form.
[[nodiscard]] bool oid_is(const ASN1_OBJECT* object, const char* dotted);


}  // namespace host::trust

#pragma once

#include "host/url/url.h"

namespace host::detail {

// Whether `page` is one of the program's own pages: the scheme serves
// kiru://localhost and nothing else (no other host, no port), and only a
// page there is local to the access tables.
[[nodiscard]] bool is_app_origin(const url::Url& page);

}  // namespace host::detail

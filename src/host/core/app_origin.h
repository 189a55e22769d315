#pragma once

#include <string>
#include <string_view>

#include "host/url/url.h"

namespace host::detail {

// The program's own scheme, registered once on the shared web context; it
// serves its pages under one host only.
inline constexpr const char* app_scheme = "kiru";
inline constexpr const char* app_host = "localhost";

// Whether `page` is one of the program's own pages: the scheme serves
// kiru://localhost and nothing else (no other host, no port), and only a
// page there is local to the access tables.
[[nodiscard]] bool is_app_origin(const url::Url& page);

// The address of the embedded page at `path`.
[[nodiscard]] std::string app_page_address(std::string_view path);

}  // namespace host::detail

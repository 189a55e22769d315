#pragma once

#include <optional>
#include <string>

#include "host/url/url.h"

namespace kiru {

// The address the main window opens: the value of CLIENT_BASE_URL when it is
// valid UTF-8 and parses as an absolute URL, otherwise the built-in site.
[[nodiscard]] host::url::Url choose_site_address(const std::optional<std::string>& configured);

}  // namespace kiru

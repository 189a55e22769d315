#pragma once

#include <string_view>

#include "host/base/result.h"
#include "host/core/app.h"

namespace kiru {

// Opens an http or https address in the system's default browser. The answer
// does not wait for the opening: a failure there is only logged.
[[nodiscard]] host::Result<void> open_external_url(const host::App& app, std::string_view url);

// The address as it will be opened, or the error the page gets.
[[nodiscard]] host::Result<host::url::Url> parse_external_url(std::string_view url);

}  // namespace kiru

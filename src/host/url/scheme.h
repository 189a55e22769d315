#pragma once

// Special schemes and their default ports (URL Standard, "URL miscellaneous").

#include <cstdint>
#include <optional>
#include <string_view>

namespace host::url {

[[nodiscard]] bool is_special_scheme(std::string_view scheme);

// None for "file" and for every scheme that is not special.
[[nodiscard]] std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace host::url

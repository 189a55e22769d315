/*
 * Lists the six special schemes with their default ports; "file" has none. find_special_scheme
 * does an exact, case-sensitive linear search and returns a pointer into the static array, or null
 * when the scheme is not special.
 */
#pragma once

// The URL Standard's special schemes and their default ports.

#include <array>
#include <optional>
#include <string_view>

namespace host::acl::urlpattern {

struct SpecialScheme {
    std::string_view scheme;
    std::optional<std::string_view> default_port;
};

inline constexpr std::array<SpecialScheme, 6> special_schemes{{
    {"ftp", "21"},
    {"file", std::nullopt},
    {"http", "80"},
    {"https", "443"},
    {"ws", "80"},
    {"wss", "443"},
}};

[[nodiscard]] inline const SpecialScheme* find_special_scheme(std::string_view scheme) {
    for (const SpecialScheme& special : special_schemes) {
        if (special.scheme == scheme) return &special;
    }
    return nullptr;
}

}  // namespace host::acl::urlpattern

/*
 * Holds the six special schemes with their default ports in one table; both lookups scan it in
 * order and compare exactly, so "HTTP" is not special.
 */
#include "host/url/scheme.h"

#include <array>
#include <utility>

namespace host::url {
namespace {

constexpr std::array<std::pair<std::string_view, int>, 6> kSpecialSchemes{{
    {"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
    for (const auto& entry : kSpecialSchemes) {
        if (entry.first == scheme) return true;
    }
    return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    for (const auto& [name, port] : kSpecialSchemes) {
        // The -1 of "file" fails port >= 0, so file is special yet has no default port.
        if (name == scheme && port >= 0) return static_cast<std::uint16_t>(port);
    }
    return std::nullopt;
}

}  // namespace host::url

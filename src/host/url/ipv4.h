#pragma once

// IPv4 hosts (URL Standard, "Host parsing" and "Host serializing").

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::url {

// The ends-in-a-number checker, for a non-empty ASCII domain.
[[nodiscard]] bool ends_in_a_number(std::string_view input);

// The IPv4 parser; none on failure.
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input);

[[nodiscard]] std::string serialize_ipv4(std::uint32_t address);

}  // namespace host::url

#pragma once

// IPv6 hosts (URL Standard, "Host parsing" and "Host serializing").

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host::url {

using Ipv6Address = std::array<std::uint16_t, 8>;

// The IPv6 parser, given the text between the brackets; none on failure.
[[nodiscard]] std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// The IPv6 serializer, without the brackets.
[[nodiscard]] std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace host::url

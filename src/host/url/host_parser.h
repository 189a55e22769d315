#pragma once

// The host parser (URL Standard, "Host parsing"), returning the serialized
// host.

#include <string>
#include <string_view>

#include "host/base/result.h"

namespace host::url {

enum class HostKind {
    kSpecial,  // a special URL's host: a domain, an IPv4 or an IPv6 address
    kOpaque,   // a non-special URL's host: an opaque host or an IPv6 address
};

// `input` is UTF-8 and not empty when `kind` is kSpecial.
[[nodiscard]] Result<std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace host::url

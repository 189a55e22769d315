#pragma once

// The parser's failure texts: every failure of the basic URL parser is
// reported as exactly one of these.

#include <string_view>

#include "host/base/result.h"

namespace host::url::failure {

inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidDomainName = "invalid international domain name";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kOverflow = "URLs more than 4 GB are not supported";

inline Error make(std::string_view text) { return make_error(std::string(text)); }

}  // namespace host::url::failure

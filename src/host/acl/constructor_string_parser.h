#pragma once

// The URL Pattern Standard's constructor-string parser ("Constructor string
// parsing"): a whole-URL pattern split into its component patterns.

#include <optional>
#include <string>
#include <string_view>

#include "host/base/result.h"

namespace host::acl::urlpattern {

// URLPatternInit without its base URL: every member absent until given.
struct UrlPatternInit {
    std::optional<std::string> protocol;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> hostname;
    std::optional<std::string> port;
    std::optional<std::string> pathname;
    std::optional<std::string> search;
    std::optional<std::string> hash;
};

// Fails only when the protocol piece does not compile; the lenient
// tokenizer lets everything else through to the component compilers.
[[nodiscard]] Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace host::acl::urlpattern

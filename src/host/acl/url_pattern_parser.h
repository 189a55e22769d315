#pragma once

// The URL Pattern Standard's pattern-string parser ("Parsing pattern
// strings"): a component's pattern string to its part list.

#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace host::acl::urlpattern {

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
    PartType type = PartType::fixed_text;
    std::string value;
    Modifier modifier = Modifier::none;
    std::string name;
    std::string prefix;
    std::string suffix;
};

// Each "options" string holds one ASCII character or none.
struct Options {
    std::string delimiter_code_point;
    std::string prefix_code_point;
};

// Validates and encodes a fixed piece of a component's pattern.
using EncodingCallback = Result<std::string> (*)(std::string_view);

[[nodiscard]] Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                             const Options& options,
                                                             EncodingCallback encoding_callback);

// "generate a segment wildcard regexp", the text a named group stands for.
[[nodiscard]] std::string generate_segment_wildcard_regexp(const Options& options);

}  // namespace host::acl::urlpattern

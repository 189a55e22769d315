#pragma once

#include <string_view>

namespace host {

// `text` without the characters of Unicode's White_Space property at either
// end. Bytes that are not valid UTF-8 are kept.
[[nodiscard]] std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace host

#pragma once

// UTF-8 clean-up for text that arrives as bytes but is meant as a scalar
// value string (a USVString).

#include <string>
#include <string_view>

namespace host::url {

// Returns `input` itself when it is valid UTF-8; otherwise writes into
// `storage` a copy in which every maximal invalid subsequence is replaced by
// U+FFFD, as the Encoding Standard's UTF-8 decoder does, and returns that.
[[nodiscard]] std::string_view to_scalar_values(std::string_view input, std::string& storage);

[[nodiscard]] bool is_ascii(std::string_view input);

}  // namespace host::url

#pragma once

#include <string>
#include <string_view>

namespace host {

// The one escaper for every text put into a page script: a JSON string
// literal, double quotes included. Besides what JSON demands it escapes
// U+2028, U+2029, "<", ">" and "&", so the literal cannot end a <script>
// element, open a comment or break a JavaScript line, whatever the context.
// Bytes that are not well-formed UTF-8 become U+FFFD, one for each maximal
// ill-formed subsequence.
[[nodiscard]] std::string json_quote(std::string_view text);

}  // namespace host

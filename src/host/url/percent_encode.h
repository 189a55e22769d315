#pragma once

// Percent-encode sets and the percent-encoding and -decoding of UTF-8 text
// (URL Standard, "Percent-encoded bytes").

#include <string>
#include <string_view>

namespace host::url {

enum class EncodeSet {
    kC0Control,
    kFragment,
    kQuery,
    kSpecialQuery,
    kPath,
    kUserinfo,
    kComponent,
    kFormUrlencoded,  // also writes U+0020 as "+"
};

// Appends `byte`, percent-encoded when it is in `set`. Every byte of a
// multi-byte UTF-8 sequence is in every set, so byte-wise encoding of UTF-8
// text is the same as UTF-8 percent-encoding its code points.
void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out);

// UTF-8 percent-encodes `input` using `set` and appends the result.
void percent_encode(std::string_view input, EncodeSet set, std::string& out);

// Percent-decodes `input` into bytes.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace host::url

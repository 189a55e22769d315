#pragma once

// UTF-8 by the Unicode Standard's table of well-formed byte sequences
// (section 3.9): the one decoder behind every check and clean-up of text that
// arrives as bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace host::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Decoded {
    char32_t code_point;  // U+FFFD when the sequence is ill-formed
    std::size_t length;   // bytes taken: the sequence, or its maximal ill-formed subpart (at least 1)
    bool well_formed;
};

// Decodes the sequence that starts at `at`, which lies inside `text`. No
// overlong form, surrogate, value above U+10FFFF or cut sequence is
// well-formed.
[[nodiscard]] Decoded decode(std::string_view text, std::size_t at);

// Whether all of `text` is well-formed UTF-8.
[[nodiscard]] bool is_valid(std::string_view text);

// Returns `input` itself when it is valid UTF-8; otherwise writes into
// `storage` a copy in which every maximal ill-formed subpart is replaced by
// U+FFFD, as the Encoding Standard's UTF-8 decoder does, and returns that.
[[nodiscard]] std::string_view to_scalar_values(std::string_view input, std::string& storage);

// Appends the UTF-8 form of a Unicode scalar value.
void append(std::string& out, char32_t code_point);

}  // namespace host::utf8

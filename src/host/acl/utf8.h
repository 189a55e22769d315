#pragma once

// UTF-8 stepping for the pattern compilers, which work on code points while
// keeping byte offsets into the source text.

#include <cstddef>
#include <string_view>

namespace host::acl::utf8 {

struct CodePoint {
    char32_t value;
    std::size_t length;  // bytes taken in the source
};

// Decodes the code point at `pos` of text that is known to be valid UTF-8.
[[nodiscard]] inline CodePoint decode(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    if (lead < 0xE0) return {static_cast<char32_t>(((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu)), 2};
    if (lead < 0xF0) {
        return {static_cast<char32_t>(((lead & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) |
                                      (byte(2) & 0x3Fu)),
                3};
    }
    return {static_cast<char32_t>(((lead & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) |
                                  ((byte(2) & 0x3Fu) << 6) | (byte(3) & 0x3Fu)),
            4};
}

// Whether `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
[[nodiscard]] inline bool is_valid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const unsigned char lead = at(0);
        std::size_t length = 0;
        char32_t min = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead < 0xE0) {
            length = 2;
            min = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3;
            min = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((at(k) & 0xC0u) != 0x80u) return false;
        }
        const char32_t value = decode(text, i).value;
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace host::acl::utf8

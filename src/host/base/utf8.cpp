/*
 * Decodes UTF-8 by the table of well-formed sequences, and encodes scalar values back into it.
 * is_valid and to_scalar_values both scan with decode. The replacing path resumes at the first bad
 * byte, so the valid prefix is copied in one piece and only the rest is examined sequence by
 * sequence.
 */
#include "host/base/utf8.h"

#include <cstdint>

namespace host::utf8 {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Where the first ill-formed sequence starts, or the size of `text`.
std::size_t well_formed_prefix(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const Decoded decoded = decode(text, at);
        if (!decoded.well_formed) break;
        at += decoded.length;
    }
    return at;
}

}  // namespace

Decoded decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    // The lead byte is read without a bound check, so `at` must be below text.size(). Every caller
    // in this file loops only while that holds.
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t length = 0;
    std::uint8_t second_low = 0x80;
    std::uint8_t second_high = 0xBF;
    char32_t code_point = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and F5 upward would exceed
    // U+10FFFF. They, like stray continuation bytes, fall to the final branch as a one-byte
    // ill-formed part.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0Fu;
        if (lead == 0xE0) second_low = 0xA0;   // no overlong forms
        if (lead == 0xED) second_high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07u;
        if (lead == 0xF0) second_low = 0x90;   // no overlong forms
        if (lead == 0xF4) second_high = 0x8F;  // nothing above U+10FFFF
    } else {
        return {kReplacementCharacter, 1, false};
    }

    for (std::size_t i = 1; i < length; ++i) {
        // The narrowed range applies only to the second byte. For lead E0 it must be A0 to BF, so
        // E0 80 80 fails at i = 1 with length 1, and each 80 then becomes its own U+FFFD.
        const std::uint8_t low = i == 1 ? second_low : std::uint8_t{0x80};
        const std::uint8_t high = i == 1 ? second_high : std::uint8_t{0xBF};
        // Returning i as the length counts the lead plus the continuation bytes that passed, so a
        // sequence cut by the end of the text ends here too. For E2 82 followed by "A" the length
        // is 2, giving one U+FFFD, and "A" is decoded next.
        if (at + i >= text.size() || byte(at + i) < low || byte(at + i) > high) {
            return {kReplacementCharacter, i, false};
        }
        // Each continuation byte adds six bits below the lead's masked bits. E2 82 AC gives 0x2,
        // then 0x82, then 0x20AC.
        code_point = (code_point << 6) | (byte(at + i) & 0x3Fu);
    }
    return {code_point, length, true};
}

bool is_valid(std::string_view text) { return well_formed_prefix(text) == text.size(); }

std::string_view to_scalar_values(std::string_view input, std::string& storage) {
    std::size_t at = well_formed_prefix(input);
    if (at == input.size()) return input;

    storage.assign(input.substr(0, at));
    while (at < input.size()) {
        const Decoded decoded = decode(input, at);
        if (decoded.well_formed) {
            storage.append(input.substr(at, decoded.length));
        } else {
            storage += kReplacement;
        }
        at += decoded.length;
    }
    return storage;
}

// The form is chosen only by magnitude, without checks, so the caller must pass a scalar value.
void append(std::string& out, char32_t code_point) {
    const auto put = [&](char32_t unit) { out.push_back(static_cast<char>(unit)); };
    if (code_point < 0x80) {
        put(code_point);
    } else if (code_point < 0x800) {
        put(0xC0 | (code_point >> 6));
        put(0x80 | (code_point & 0x3F));
    } else if (code_point < 0x10000) {
        put(0xE0 | (code_point >> 12));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    } else {
        put(0xF0 | (code_point >> 18));
        put(0x80 | ((code_point >> 12) & 0x3F));
        put(0x80 | ((code_point >> 6) & 0x3F));
        put(0x80 | (code_point & 0x3F));
    }
}

}  // namespace host::utf8

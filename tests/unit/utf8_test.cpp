#include "host/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_view_literals;

// "\uFFFD" as bytes, so rows show each replacement where it lands.
#define FFFD "\xEF\xBF\xBD"

TEST(Utf8, TellsWellFormedTextAndReplacesEachMaximalIllFormedSubpart) {
    const struct {
        std::string_view input;
        bool valid;
        std::string_view scalar_values;
    } cases[] = {
        {"", true, ""},
        {"plain", true, "plain"},
        {"nul\0inside"sv, true, "nul\0inside"sv},
        {"Kiru工具 😀", true, "Kiru工具 😀"},
        // The ends of each sequence length.
        {"\x7F", true, "\x7F"},
        {"\xC2\x80\xDF\xBF", true, "\xC2\x80\xDF\xBF"},
        {"\xE0\xA0\x80\xEF\xBF\xBF", true, "\xE0\xA0\x80\xEF\xBF\xBF"},
        {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {"\xED\x9F\xBF\xEE\x80\x80", true, "\xED\x9F\xBF\xEE\x80\x80"},  // around the surrogates
        // Lone continuation bytes and bytes that never lead.
        {"\x80", false, FFFD},
        {"a\xBF" "b", false, "a" FFFD "b"},
        {"\xC0\xC1\xF5\xFF", false, FFFD FFFD FFFD FFFD},
        // Overlong forms: "/" in two, three and four bytes.
        {"\xC0\xAF", false, FFFD FFFD},
        {"\xE0\x80\xAF", false, FFFD FFFD FFFD},
        {"\xF0\x80\x80\xAF", false, FFFD FFFD FFFD FFFD},
        // Surrogates and values above U+10FFFF.
        {"\xED\xA0\x80", false, FFFD FFFD FFFD},
        {"\xED\xBF\xBF", false, FFFD FFFD FFFD},
        {"\xF4\x90\x80\x80", false, FFFD FFFD FFFD FFFD},
        {"\xF7\xBF\xBF\xBF", false, FFFD FFFD FFFD FFFD},
        // Sequences cut short: one replacement for what was there.
        {"\xE4\xB8", false, FFFD},
        {"\xF0\x9F\x98", false, FFFD},
        {"\xF0\x9F\x98" "\"", false, FFFD "\""},
        {"\xE2\x80\"\xA8", false, FFFD "\"" FFFD},
        {"ok\xE5", false, "ok" FFFD},
        // Well-formed text after a bad byte is kept as it is.
        {"\xFF工具", false, FFFD "工具"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::utf8::is_valid(c.input), c.valid) << testing::PrintToString(std::string(c.input));
        std::string storage;
        const std::string_view repaired = host::utf8::to_scalar_values(c.input, storage);
        EXPECT_EQ(repaired, c.scalar_values) << testing::PrintToString(std::string(c.input));
        EXPECT_TRUE(host::utf8::is_valid(repaired));
        // Valid text is handed back itself, not copied.
        if (c.valid) {
            EXPECT_EQ(repaired.data(), c.input.data());
        }
    }
}

TEST(Utf8, DecodesOneSequenceAtATime) {
    const struct {
        std::string_view text;
        std::size_t at;
        char32_t code_point;
        std::size_t length;
        bool well_formed;
    } cases[] = {
        {"a", 0, U'a', 1, true},
        {"x工", 1, U'工', 3, true},
        {"😀", 0, U'😀', 4, true},
        {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, true},
        {"\xE4\xB8", 0, host::utf8::kReplacementCharacter, 2, false},
        {"\xED\xA0\x80", 0, host::utf8::kReplacementCharacter, 1, false},
        {"\xFF", 0, host::utf8::kReplacementCharacter, 1, false},
    };
    for (const auto& c : cases) {
        const host::utf8::Decoded decoded = host::utf8::decode(c.text, c.at);
        EXPECT_EQ(decoded.code_point, c.code_point) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(decoded.length, c.length) << testing::PrintToString(std::string(c.text));
        EXPECT_EQ(decoded.well_formed, c.well_formed) << testing::PrintToString(std::string(c.text));
    }
}

TEST(Utf8, AppendsEachScalarValueAsItsDecoderReadsIt) {
    for (const char32_t code_point : {U'\0', U'A', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF},
                                      char32_t{0x800}, char32_t{0xD7FF}, char32_t{0xE000}, char32_t{0xFFFF},
                                      char32_t{0x10000}, char32_t{0x10FFFF}}) {
        std::string text;
        host::utf8::append(text, code_point);
        const host::utf8::Decoded decoded = host::utf8::decode(text, 0);
        EXPECT_TRUE(decoded.well_formed) << static_cast<unsigned>(code_point);
        EXPECT_EQ(decoded.code_point, code_point);
        EXPECT_EQ(decoded.length, text.size());
    }
}

#undef FFFD

}  // namespace

/*
 * Checks host::json_quote by quoting hostile and ill-formed texts and checking each result three
 * ways: it must equal the exact expected literal, pass holds_no_raw_breakout, and parse back
 * through nlohmann::json to the input with bad UTF-8 replaced by U+FFFD. The second test repeats
 * the last two checks for every single byte value.
 */
#include "host/base/json_quote.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

using namespace std::string_view_literals;

// Characters that could end the literal, the script element, an HTML
// comment or a JavaScript line if they were left raw.
bool holds_no_raw_breakout(std::string_view quoted) {
    // Takes the text between the first and last character, which are expected to be the
    // surrounding quotes.
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const auto c = static_cast<unsigned char>(inner[i]);
        if (c == '\\') {
            // Skips the character after a backslash, so an escaped quote or backslash such as \"
            // is not taken as raw.
            ++i;  // the escaped character
            continue;
        }
        if (c < 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '&') return false;
    }
    // These byte runs are the raw UTF-8 forms of U+2028 and U+2029, which end a JavaScript line
    // and so must appear only escaped.
    return inner.find("\xe2\x80\xa8") == std::string_view::npos &&
           inner.find("\xe2\x80\xa9") == std::string_view::npos;
}

TEST(JsonQuote, QuotesHostileTextsSoThatJsonGivesThemBack) {
    const struct {
        std::string_view input;
        std::string_view decoded;  // the input with ill-formed UTF-8 repaired
        std::string_view quoted;
    } cases[] = {
        {"", "", R"("")"},
        {"plain text", "plain text", R"("plain text")"},
        {R"(say "hi")", R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\path\")", R"(C:\path\")", R"("C:\\path\\\"")"},
        {"\"); alert(1); (\"", "\"); alert(1); (\"", R"("\"); alert(1); (\"")"},
        {"line\nbreak\r\ttab\b\f", "line\nbreak\r\ttab\b\f", R"("line\nbreak\r\ttab\b\f")"},
        {"\0\x01\x1f\x7f"sv, "\0\x01\x1f\x7f"sv, R"("\u0000\u0001\u001f\u007f")"},
        {"\xc2\x85", "\xc2\x85", R"("\u0085")"},
        {"</script><script>alert(1)</script>", "</script><script>alert(1)</script>",
         R"("\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e")"},
        {"<!-- a && b -->", "<!-- a && b -->", R"("\u003c!-- a \u0026\u0026 b --\u003e")"},
        {"a\u2028b\u2029c", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"Kiru工具 😀", "Kiru工具 😀", "\"Kiru工具 😀\""},
        {"a\xff" "b", "a\uFFFDb", "\"a\uFFFDb\""},
        {"\xc0\xaf", "\uFFFD\uFFFD", "\"\uFFFD\uFFFD\""},                     // overlong "/"
        {"\xe0\x80\xbc", "\uFFFD\uFFFD\uFFFD", "\"\uFFFD\uFFFD\uFFFD\""},     // overlong "<"
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD", "\"\uFFFD\uFFFD\uFFFD\""},     // a surrogate
        {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""},
        {"\xe2\x80", "\uFFFD", "\"\uFFFD\""},                                 // cut short
        {"\xf0\x9f\x98" "\"", "\uFFFD\"", "\"\uFFFD\\\"\""},                   // cut before a quote
        {"\xe2\x80\"\xa8", "\uFFFD\"\uFFFD", "\"\uFFFD\\\"\uFFFD\""},
    };
    for (const auto& c : cases) {
        const std::string quoted = host::json_quote(c.input);
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_TRUE(holds_no_raw_breakout(quoted)) << quoted;
        // With no callback and exceptions turned off, a failed parse gives a discarded value
        // instead of throwing, and the is_string check catches it.
        const auto parsed = nlohmann::json::parse(quoted, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << quoted;
        EXPECT_EQ(parsed.get<std::string>(), c.decoded) << quoted;
    }
}

TEST(JsonQuote, EveryByteValueGivesParsableSafeJson) {
    for (int b = 0; b < 256; ++b) {
        const std::string input(1, static_cast<char>(b));
        const std::string quoted = host::json_quote(input);
        EXPECT_TRUE(holds_no_raw_breakout(quoted)) << b;
        const auto parsed = nlohmann::json::parse(quoted, nullptr, false);
        ASSERT_TRUE(parsed.is_string()) << b;
        // A lone byte from 0x80 up is never well-formed UTF-8, so it must come back as one U+FFFD;
        // for example 0xC2 alone is a lead byte with no continuation.
        EXPECT_EQ(parsed.get<std::string>(), b < 0x80 ? input : "\uFFFD") << b;
    }
}

}  // namespace

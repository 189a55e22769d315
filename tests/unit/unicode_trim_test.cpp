#include "host/base/unicode_trim.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    std::string_view input;
    std::string_view expected;
};

TEST(UnicodeTrim, RemovesWhiteSpaceAtBothEndsOnly) {
    const Case cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\nhttps://a.example/x \n", "https://a.example/x"},
        {"\xC2\xA0" "a b" "\xE3\x80\x80", "a b"},              // no-break space, ideographic space
        {"\xE2\x80\xA8" "x" "\xE2\x80\x8A\xC2\x85", "x"},       // line separator, hair space, NEL
        {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},               // zero width space is not White_Space
        {"\xFF x \xFF", "\xFF x \xFF"},                          // invalid UTF-8 is kept
        {"\xE2\x80", "\xE2\x80"},                                // truncated sequence is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::trim_unicode_whitespace(c.input), c.expected) << c.input;
    }
}

}  // namespace

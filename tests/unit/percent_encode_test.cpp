// The percent-encode sets, checked on every printable ASCII character, and
// the standard's own encoding and decoding examples.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/url/percent_encode.h"

namespace {

using host::url::EncodeSet;

// Collects the encoder's output into a fresh string for comparison.
std::string encode(std::string_view input, EncodeSet set) {
    std::string out;
    host::url::percent_encode(input, set, out);
    return out;
}

TEST(PercentEncode, EachSetEncodesItsOwnCharacters) {
    // Covers each class of printable ASCII, with both ends of the digit and letter ranges, plus
    // DEL, the control byte 0x1F and two non-ASCII bytes, which every set encodes.
    const std::string printable = " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~\x7F\x1F\xC3\xBC";
    // The sets differ by which characters they encode: '#' stays raw in kFragment but is %23 from
    // kQuery on, and only kFormUrlencoded turns a space into '+'.
    const std::vector<std::pair<EncodeSet, std::string>> cases = {
        {EncodeSet::kC0Control,
         " !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~%7F%1F%C3%BC"},
        {EncodeSet::kFragment,
         "%20!%22#$%&'()*+,-./09:;%3C=%3E?@AZ[\\]^_%60az{|}~%7F%1F%C3%BC"},
        {EncodeSet::kQuery,
         "%20!%22%23$%&'()*+,-./09:;%3C=%3E?@AZ[\\]^_`az{|}~%7F%1F%C3%BC"},
        {EncodeSet::kSpecialQuery,
         "%20!%22%23$%&%27()*+,-./09:;%3C=%3E?@AZ[\\]^_`az{|}~%7F%1F%C3%BC"},
        {EncodeSet::kPath,
         "%20!%22%23$%&'()*+,-./09:;%3C=%3E%3F@AZ[\\]%5E_%60az%7B|%7D~%7F%1F%C3%BC"},
        {EncodeSet::kUserinfo,
         "%20!%22%23$%&'()*+,-.%2F09%3A%3B%3C%3D%3E%3F%40AZ%5B%5C%5D%5E_%60az%7B%7C%7D~%7F%1F%C3%BC"},
        {EncodeSet::kComponent,
         "%20!%22%23%24%25%26'()*%2B%2C-.%2F09%3A%3B%3C%3D%3E%3F%40AZ%5B%5C%5D%5E_%60az%7B%7C%7D~%7F%1F%C3%BC"},
        {EncodeSet::kFormUrlencoded,
         "+%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F09%3A%3B%3C%3D%3E%3F%40AZ%5B%5C%5D%5E_%60az%7B%7C%7D%7E%7F%1F%C3%BC"},
    };
    for (const auto& [set, expected] : cases) {
        // The set's number is printed so that a failure names the set.
        EXPECT_EQ(encode(printable, set), expected) << static_cast<int>(set);
    }
}

TEST(PercentEncode, StandardExamples) {
    EXPECT_EQ(encode("#", EncodeSet::kComponent), "%23");
    EXPECT_EQ(encode("\x7F", EncodeSet::kC0Control), "%7F");
    EXPECT_EQ(encode("\xE2\x89\xA1", EncodeSet::kUserinfo), "%E2%89%A1");
    EXPECT_EQ(encode("Say what\xE2\x80\xBD", EncodeSet::kUserinfo), "Say%20what%E2%80%BD");
    // A '%' not followed by two hex digits is kept as it is, as with "%s" and "%1G".
    EXPECT_EQ(host::url::percent_decode("%25%s%1G"), "%%s%1G");
    EXPECT_EQ(host::url::percent_decode("\xE2\x80\xBD%25%2E"), "\xE2\x80\xBD%.");
    EXPECT_EQ(host::url::percent_decode("%4a%4A%"), "JJ%");
    EXPECT_EQ(host::url::percent_decode("%4"), "%4");
    // The length is passed explicitly and the result compared as a string, since the decoded value
    // holds a NUL byte.
    EXPECT_EQ(host::url::percent_decode(std::string("%00", 3)), std::string(1, '\0'));
}

}  // namespace

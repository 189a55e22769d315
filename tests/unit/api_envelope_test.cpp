/*
 * Tests for reading the update API's JSON body into an ApiEnvelope with kiru::read_api_envelope,
 * and for the two helpers that read the data and download members alone. Each ReadCase row holds
 * either the envelope the body must yield, compared with ==, or the exact error text the body must
 * be refused with. The rows show four things. Each of the three structs can be read from an object
 * or from a fixed-length array, and the two forms can nest inside each other. Every member is
 * optional except force_update, and null counts as absent. A repeated key or a key of the wrong
 * type is an error. Any bytes outside the single JSON value are refused.
 */
#include "update/api_envelope.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>

namespace {

using kiru::ApiEnvelope;
using kiru::ClientDownloadUrls;
using kiru::ClientVersionData;

// Marks a row that must fail; description is the whole error message, compared exactly.
struct Unreadable {
    std::string description;
};

// name also becomes the generated test name through the lambda at the end of the instantiation, so
// it must be unique and made of identifier characters.
struct ReadCase {
    const char* name;
    std::string body;
    // Which alternative is held decides the branch the test takes: an envelope to compare, or a
    // message to match.
    std::variant<ApiEnvelope, Unreadable> expected;
};

// Prints only the row name, which keeps long bodies, such as the 20,000-character nested one, out
// of failure output.
void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }

// Data with only force_update set and every optional member empty, the result expected for a body
// that has only that key.
ClientVersionData forced(bool force_update) {
    ClientVersionData data;
    data.force_update = force_update;
    return data;
}

// Shorthand for building the expected envelope from its two optional members in field order.
ApiEnvelope envelope(std::optional<bool> success, std::optional<ClientVersionData> data) {
    return ApiEnvelope{success, std::move(data)};
}

ClientVersionData full_data() {
    return ClientVersionData{true, "发现新版本", "修复\n问题", "", ClientDownloadUrls{"https://dl.example/setup.exe", "mac"}};
}

// depth opening brackets followed by depth closing ones, for example 3 gives [[[]]]. The 10'000
// row checks that skipping an unknown value that deep still succeeds.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

class ReadApiEnvelope : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadApiEnvelope, ReadsOrRefusesTheBody) {
    const ReadCase& row = GetParam();
    const auto read = kiru::read_api_envelope(row.body);
    if (const auto* expected = std::get_if<ApiEnvelope>(&row.expected)) {
        // read.error() in the message is evaluated only when read is not ok.
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_TRUE(read.value() == *expected);
    } else {
        ASSERT_FALSE(read.ok());
        // std::get cannot throw here, because get_if returned null only when the variant held
        // Unreadable.
        EXPECT_EQ(read.error().message, std::get<Unreadable>(row.expected).description);
    }
}

// Further rules shown by these rows. A key that differs in case, or a success key inside an
// unknown object, is skipped as unknown. Escapes in keys are decoded before comparing. Arrays take
// elements in field order and must have exactly 2, 5 and 2 elements for ApiEnvelope,
// ClientVersionData and ClientDownloadUrls. Type errors name the JSON kind found: integer,
// floating point, map or sequence. A leading byte-order mark and a NUL byte get their own
// messages; the NUL in "{}\0{}" sits at offset 2. A form feed or a no-break space counts as a
// stray character, not as whitespace.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReadApiEnvelope,
    ::testing::Values(
        // Object form.
        ReadCase{"SuccessAndMinimalData", R"({"success":true,"data":{"force_update":false}})",
                 envelope(true, forced(false))},
        ReadCase{"EveryMemberInAnotherOrder",
                 R"({"data":{"download":{"macos":"mac","windows":"https://dl.example/setup.exe"},)"
                 R"("button_title":"","content":"\u4fee\u590d\n\u95ee\u9898","title":"发现新版本",)"
                 R"("force_update":true},"success":false})",
                 envelope(false, full_data())},
        ReadCase{"UnknownKeyWithNestedArrayOfObjectsIsSkipped",
                 R"({"data":{"force_update":true,"title":null,"extra":[{"a":[1,{"b":null}]},{}]}})",
                 envelope(std::nullopt, forced(true))},
        ReadCase{"KeysAreCaseSensitive", R"({"Success":false})", envelope(std::nullopt, std::nullopt)},
        ReadCase{"EscapedKeyIsComparedDecoded", R"({"succ\u0065ss":true})", envelope(true, std::nullopt)},
        ReadCase{"UnknownKeysOfEveryKind", R"({"n":-1.5e3,"s":"x","b":true,"z":null,"o":{"success":1}})",
                 envelope(std::nullopt, std::nullopt)},
        ReadCase{"DeeplyNestedUnknownValue", R"({"deep":)" + nested_arrays(10'000) + "}",
                 envelope(std::nullopt, std::nullopt)},
        ReadCase{"EmptyObject", "{}", envelope(std::nullopt, std::nullopt)},
        ReadCase{"NullDataIsAbsent", R"({"success":true,"data":null})", envelope(true, std::nullopt)},
        ReadCase{"NullDownloadIsAbsent", R"({"data":{"force_update":true,"download":null}})",
                 envelope(std::nullopt, forced(true))},
        ReadCase{"EmptyTextsArePresent", R"({"data":{"force_update":true,"title":"","content":""}})",
                 envelope(std::nullopt, ClientVersionData{true, "", "", std::nullopt, std::nullopt})},
        ReadCase{"DownloadObjectWithoutMembers", R"({"data":{"force_update":true,"download":{}}})",
                 envelope(std::nullopt, ClientVersionData{true, {}, {}, {}, ClientDownloadUrls{}})},
        ReadCase{"SurroundingWhitespace", " \t\r\n{\"success\" : true }\n\r\t ", envelope(true, std::nullopt)},
        // Array form, alone and mixed with the object form.
        ReadCase{"ArrayForm", R"([null,[true,"发现新版本","",null,["https://dl.example/setup.exe",null]]])",
                 envelope(std::nullopt, ClientVersionData{true, "发现新版本", "", std::nullopt,
                                                          ClientDownloadUrls{"https://dl.example/setup.exe",
                                                                             std::nullopt}})},
        ReadCase{"ArrayFormOfNulls", "[null,null]", envelope(std::nullopt, std::nullopt)},
        ReadCase{"ObjectDataInArrayEnvelope", R"([false,{"force_update":false}])", envelope(false, forced(false))},
        ReadCase{"ArrayDownloadInObjectData", R"({"data":{"force_update":true,"download":[null,"mac"]}})",
                 envelope(std::nullopt, ClientVersionData{true, {}, {}, {}, ClientDownloadUrls{std::nullopt, "mac"}})},
        // Wrong number of array elements.
        ReadCase{"EnvelopeArrayOfOne", "[true]",
                 Unreadable{"invalid length 1, expected struct ApiEnvelope with 2 elements"}},
        ReadCase{"EnvelopeArrayOfThree", "[true,null,null]",
                 Unreadable{"invalid length 3, expected struct ApiEnvelope with 2 elements"}},
        ReadCase{"EnvelopeArrayEmpty", "[]",
                 Unreadable{"invalid length 0, expected struct ApiEnvelope with 2 elements"}},
        ReadCase{"DataArrayOfFour", "[true,[true,null,null,null]]",
                 Unreadable{"invalid length 4, expected struct ClientVersionData with 5 elements"}},
        ReadCase{"DataArrayOfSix", "[true,[true,null,null,null,null,null]]",
                 Unreadable{"invalid length 6, expected struct ClientVersionData with 5 elements"}},
        ReadCase{"DownloadArrayOfOne", R"({"data":{"force_update":true,"download":["x"]}})",
                 Unreadable{"invalid length 1, expected struct ClientDownloadUrls with 2 elements"}},
        ReadCase{"DownloadArrayOfThree", R"({"data":{"force_update":true,"download":["x",null,null]}})",
                 Unreadable{"invalid length 3, expected struct ClientDownloadUrls with 2 elements"}},
        // The required member.
        ReadCase{"ForceUpdateMissing", R"({"data":{"title":"t"}})", Unreadable{"missing field `force_update`"}},
        ReadCase{"ForceUpdateNull", R"({"data":{"force_update":null}})",
                 Unreadable{"invalid type: null, expected a boolean"}},
        ReadCase{"ForceUpdateNullInArrayForm", "[null,[null,null,null,null,null]]",
                 Unreadable{"invalid type: null, expected a boolean"}},
        ReadCase{"ForceUpdateStringTrue", R"({"data":{"force_update":"true"}})",
                 Unreadable{"invalid type: string \"true\", expected a boolean"}},
        ReadCase{"ForceUpdateNumber", R"({"data":{"force_update":1}})",
                 Unreadable{"invalid type: integer `1`, expected a boolean"}},
        // Repeated members, even with equal values.
        ReadCase{"SuccessTwice", R"({"success":true,"success":true})", Unreadable{"duplicate field `success`"}},
        ReadCase{"NullDataTwice", R"({"data":null,"data":null})", Unreadable{"duplicate field `data`"}},
        ReadCase{"ForceUpdateTwice", R"({"data":{"force_update":true,"force_update":true}})",
                 Unreadable{"duplicate field `force_update`"}},
        ReadCase{"WindowsTwice", R"({"data":{"force_update":true,"download":{"windows":"a","windows":"a"}}})",
                 Unreadable{"duplicate field `windows`"}},
        // Strict types.
        ReadCase{"SuccessString", R"({"success":"true"})",
                 Unreadable{"invalid type: string \"true\", expected a boolean"}},
        ReadCase{"SuccessFloat", R"({"success":1.5})",
                 Unreadable{"invalid type: floating point `1.5`, expected a boolean"}},
        ReadCase{"TitleNumber", R"({"data":{"force_update":true,"title":5}})",
                 Unreadable{"invalid type: integer `5`, expected a string"}},
        ReadCase{"ContentBoolean", R"({"data":{"force_update":true,"content":false}})",
                 Unreadable{"invalid type: boolean `false`, expected a string"}},
        ReadCase{"ButtonTitleObject", R"({"data":{"force_update":true,"button_title":{}}})",
                 Unreadable{"invalid type: map, expected a string"}},
        ReadCase{"WindowsArray", R"({"data":{"force_update":true,"download":{"windows":[]}}})",
                 Unreadable{"invalid type: sequence, expected a string"}},
        ReadCase{"DownloadString", R"({"data":{"force_update":true,"download":"https://dl.example/a.exe"}})",
                 Unreadable{"invalid type: string \"https://dl.example/a.exe\", expected struct ClientDownloadUrls"}},
        ReadCase{"DataNumber", R"({"data":5})", Unreadable{"invalid type: integer `5`, expected struct ClientVersionData"}},
        ReadCase{"DataBoolean", R"([null,true])",
                 Unreadable{"invalid type: boolean `true`, expected struct ClientVersionData"}},
        // Top-level values that are no envelope.
        ReadCase{"TopLevelNull", "null", Unreadable{"invalid type: null, expected struct ApiEnvelope"}},
        ReadCase{"TopLevelNumber", "-42", Unreadable{"invalid type: integer `-42`, expected struct ApiEnvelope"}},
        ReadCase{"TopLevelString", R"("ok")", Unreadable{"invalid type: string \"ok\", expected struct ApiEnvelope"}},
        ReadCase{"TopLevelBoolean", "true", Unreadable{"invalid type: boolean `true`, expected struct ApiEnvelope"}},
        // Bytes around and inside the value.
        ReadCase{"EmptyBody", "",
                 Unreadable{"parse error at line 1, column 1: syntax error while parsing value - unexpected end "
                            "of input; expected '[', '{', or a literal"}},
        ReadCase{"WhitespaceOnly", " \n",
                 Unreadable{"parse error at line 2, column 1: syntax error while parsing value - unexpected end "
                            "of input; expected '[', '{', or a literal"}},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF{}", Unreadable{"byte-order mark before the JSON value"}},
        ReadCase{"TrailingCharacter", "{} x",
                 Unreadable{"parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
                            "last read: '{} x'; expected end of input"}},
        ReadCase{"SecondValue", "{}{}",
                 Unreadable{"parse error at line 1, column 3: syntax error while parsing value - unexpected '{'; "
                            "expected end of input"}},
        ReadCase{"TrailingFormFeed", "{}\f",
                 Unreadable{"parse error at line 1, column 3: syntax error while parsing value - invalid literal; "
                            "last read: '{}<U+000C>'; expected end of input"}},
        ReadCase{"TrailingNulAndMore", std::string("{}\0{}", 5), Unreadable{"NUL byte at offset 2"}},
        ReadCase{"NoBreakSpaceBefore", "\xC2\xA0{}",
                 Unreadable{"parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
                            "last read: '\xC2'"}},
        ReadCase{"InvalidValueUnderUnknownKey", R"({"extra":[1,]})",
                 Unreadable{"parse error at line 1, column 13: syntax error while parsing value - unexpected ']'; "
                            "expected '[', '{', or a literal"}},
        ReadCase{"Truncated", R"({"success":true)",
                 Unreadable{"parse error at line 1, column 16: syntax error while parsing object - unexpected end "
                            "of input; expected '}'"}},
        ReadCase{"Comment", "{/* c */}",
                 Unreadable{"parse error at line 1, column 2: syntax error while parsing object key - invalid "
                            "literal; last read: '{/'; expected string literal"}},
        ReadCase{"InvalidUtf8InText", "{\"data\":{\"force_update\":true,\"title\":\"\xFF\"}}",
                 Unreadable{"parse error at line 1, column 39: syntax error while parsing value - invalid string: "
                            "ill-formed UTF-8 byte; last read: '\"\xFF'"}},
        ReadCase{"LoneSurrogate", R"({"x":"\ud800"})",
                 Unreadable{"parse error at line 1, column 13: syntax error while parsing value - invalid string: "
                            "surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF; last read: '\"\\ud800\"'"}},
        ReadCase{"NumberOutOfRange", R"({"x":1e400})",
                 Unreadable{"number overflow parsing '1e400'"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The data member read alone: null gives an empty optional rather than an error, an empty array
// fails with the same length message as inside an envelope, and a value followed by more bytes is
// refused.
TEST(ReadClientVersionData, ReadsTheDataMemberOnItsOwn) {
    EXPECT_EQ(kiru::read_client_version_data("null").value(), std::nullopt);
    EXPECT_EQ(kiru::read_client_version_data(R"({"force_update":true})").value(), forced(true));
    const auto wrong = kiru::read_client_version_data("[]");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "invalid length 0, expected struct ClientVersionData with 5 elements");
    EXPECT_FALSE(kiru::read_client_version_data(R"({"force_update":true} 1)").ok());
}

// The download member read alone: spaces around null are accepted, and a bare string fails with
// the same type message the envelope reader gives.
TEST(ReadClientDownloadUrls, ReadsTheDownloadMemberOnItsOwn) {
    EXPECT_EQ(kiru::read_client_download_urls(" null ").value(), std::nullopt);
    EXPECT_EQ(kiru::read_client_download_urls(R"(["w","m"])").value(), (ClientDownloadUrls{"w", "m"}));
    const auto wrong = kiru::read_client_download_urls("\"w\"");
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().message, "invalid type: string \"w\", expected struct ClientDownloadUrls");
}

}  // namespace

// The application/x-www-form-urlencoded serializer.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/url/url.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using host::url::serialize_form_urlencoded;

TEST(FormUrlencoded, SerializesPairsInOrder) {
    const std::vector<std::pair<Pairs, std::string>> cases = {
        {{}, ""},
        {{{"", ""}}, "="},
        {{{"version", "0.2.0"}, {"platform", "windows"}}, "version=0.2.0&platform=windows"},
        {{{"a b", "c&d"}}, "a+b=c%26d"},
        {{{"*-._", "AZaz09"}}, "*-._=AZaz09"},
        {{{"~!'()", "+=%"}}, "%7E%21%27%28%29=%2B%3D%25"},
        {{{"/?#[]@", ":;,$"}}, "%2F%3F%23%5B%5D%40=%3A%3B%2C%24"},
        {{{"\xC3\xBC", "\xE2\x80\xBD"}}, "%C3%BC=%E2%80%BD"},
        {{{"\xFF", "a\xC3"}}, "%EF%BF%BD=a%EF%BF%BD"},
        {{{"a", "1"}, {"a", "2"}, {"b", ""}}, "a=1&a=2&b="},
        {{{"\n\t", "\x01\x7F"}}, "%0A%09=%01%7F"},
    };
    for (const auto& [pairs, expected] : cases) {
        EXPECT_EQ(serialize_form_urlencoded(pairs), expected) << expected;
    }
}

TEST(FormUrlencoded, BuildsTheVersionQueryOfASiteAddress) {
    auto url = host::url::parse("https://www.kiru.example/?from=client#top");
    ASSERT_TRUE(url.ok());
    url->set_pathname("/api/client/version");
    url->set_hash("");
    url->set_search(serialize_form_urlencoded({{"version", "0.2.0"}, {"platform", "windows"}}));
    EXPECT_EQ(url->href(),
              "https://www.kiru.example/api/client/version?version=0.2.0&platform=windows");
}

}  // namespace

// Arbitrary and hostile input: the parser either succeeds with an href that
// reparses to itself, or fails with one of its eight texts. Never a crash.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/url/url.h"

namespace {

using host::url::parse;
using host::url::Url;

const std::set<std::string>& failure_texts() {
    static const std::set<std::string> texts = {
        "empty host",
        "invalid international domain name",
        "invalid port number",
        "invalid IPv4 address",
        "invalid IPv6 address",
        "invalid domain character",
        "relative URL without a base",
        "URLs more than 4 GB are not supported",
    };
    return texts;
}

void expect_sound(const std::string& input, const Url* base = nullptr) {
    auto url = parse(input, base);
    if (!url.ok()) {
        EXPECT_EQ(failure_texts().count(url.error().message), 1u)
            << "unknown failure \"" << url.error().message << "\" for " << input.substr(0, 80);
        return;
    }
    const std::string href = url->href();
    auto reparsed = parse(href);
    ASSERT_TRUE(reparsed.ok()) << href.substr(0, 200) << ": " << reparsed.error().message;
    EXPECT_EQ(reparsed->href(), href) << "from input " << input.substr(0, 200);
}

TEST(UrlRobustness, RandomBytes) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 48);
    for (int i = 0; i < 3000; ++i) {
        std::string input(length(random), '\0');
        for (char& c : input) c = static_cast<char>(byte(random));
        expect_sound(input);
        expect_sound("http://" + input);
        expect_sound("sc://" + input);
    }
}

TEST(UrlRobustness, RandomUrlShapedText) {
    const std::vector<std::string> pieces = {
        "http:", "https:", "file:", "sc:", "blob:", "//", "/", "\\", ".", "..", "%2e", "%", "%41",
        "?", "#", "@", ":", "[", "]", "::", "0x", "1", "255", "0", ".", "a", "Z", "\xC3\xBC",
        "\xE2\x80\x8D", "\xFF", "\xED\xA0\x80", " ", "\t", "|", "C:", "c|", "localhost", "xn--",
        "\x00", "\x7F", "'", "<", "~",
    };
    const std::vector<std::string> bases = {"http://example.org/a/b?q", "file:///C:/a/b",
                                            "sc://h/a", "sc:opaque"};
    std::vector<Url> parsed_bases;
    for (const std::string& b : bases) parsed_bases.push_back(parse(b).value());

    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<std::size_t> count(1, 12);
    for (int i = 0; i < 5000; ++i) {
        std::string input;
        for (std::size_t n = count(random); n > 0; --n) input += pieces[pick(random)];
        expect_sound(input);
        expect_sound(input, &parsed_bases[static_cast<std::size_t>(i) % parsed_bases.size()]);
    }
}

TEST(UrlRobustness, InvalidUtf8IsReplacedNotTrusted) {
    const std::vector<std::string> inputs = {
        "http://h/\xFF",         "http://h/\xC3",      "http://h/\xE2\x82",   "http://h/\xED\xA0\x80",
        "http://h/\xF4\x90\x80\x80", "http://h/\xC0\xAF", "http://\xC3/",       "sc://\xFF/",
        "sc:\xFF",               "http://h/?\xFF#\xFF", "\xFF:x",              "http://u\xFF@h/",
    };
    for (const std::string& input : inputs) expect_sound(input);
    auto url = parse("http://h/\xFF\xC3\xA9\xE2\x82?\xC3#\xED\xA0\x80");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(),
              "http://h/%EF%BF%BD%C3%A9%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
}

TEST(UrlRobustness, VeryLongInputs) {
    const std::size_t mib = 1024 * 1024;
    std::string slashes;
    for (std::size_t i = 0; i < mib / 2; ++i) slashes += "a/";
    std::string dots;
    for (std::size_t i = 0; i < mib / 3; ++i) dots += "../";
    const std::string percents(mib, '%');
    const std::vector<std::string> inputs = {
        slashes,
        "http://x/" + slashes,
        "http://x/" + dots,
        "sc:" + dots,
        percents,
        "http://x/" + percents + "?" + percents + "#" + percents,
        "http://" + std::string(mib, 'a') + "/",
        "http://" + std::string(mib, '1') + "/",
        "http://[" + std::string(mib, ':') + "]/",
        "http://h:" + std::string(mib, '9') + "/",
        "http://" + std::string(mib, '@') + "h/",
        std::string(mib, ' ') + "http://h/" + std::string(mib, '\t'),
    };
    for (const std::string& input : inputs) expect_sound(input);
    auto url = parse("http://x/" + dots);
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->href(), "http://x/");
}

TEST(UrlRobustness, LongInternationalHostsKeepEveryLabel) {
    std::string host;
    std::string expected;
    for (int i = 0; i < 200000; ++i) {
        host += "\xC3\xBC.";
        expected += "xn--tda.";
    }
    auto url = parse("http://" + host + "/");
    ASSERT_TRUE(url.ok()) << url.error().message;
    EXPECT_EQ(url->hostname(), expected);

    // The bidi rule binds a label far away from the right-to-left one, which
    // may also be a Punycode label ("xn--4db" is U+05D0 HEBREW LETTER ALEF)
    // or a left-to-right code point mapped to one (U+2135 ALEF SYMBOL).
    for (const char* rtl_label : {"\xD7\x90", "xn--4db", "XN--4db", "\xE2\x84\xB5"}) {
        auto bidi = parse("http://0a." + host.substr(0, 3 * 4096) + rtl_label + "/");
        ASSERT_FALSE(bidi.ok()) << rtl_label << " parsed as " << bidi->href().substr(0, 40);
        EXPECT_EQ(bidi.error().message, "invalid international domain name") << rtl_label;
    }
    auto bidi = parse("http://" + host + "\xD7\x90/");
    ASSERT_TRUE(bidi.ok()) << bidi.error().message;
    EXPECT_EQ(bidi->hostname(), expected + "xn--4db");
}

}  // namespace

// Every failure of the URL parser and the text it carries.

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/url/url.h"

namespace {

using host::url::parse;
using host::url::Url;

struct FailureCase {
    std::string input;
    std::string failure;
};

TEST(UrlFailure, EachFailureCarriesItsText) {
    const std::vector<FailureCase> cases = {
        {"http://", "empty host"},
        {"http:///", "empty host"},
        {"http://?", "empty host"},
        {"http://#", "empty host"},
        {"http://@/", "empty host"},
        {"http://user@/www.example.com", "empty host"},
        {"http://:80/", "empty host"},
        {"sc://:80/", "empty host"},
        {"sc://user@/", "empty host"},
        {"http://f:b/c", "invalid port number"},
        {"http://f: /c", "invalid port number"},
        {"http://f:65536/c", "invalid port number"},
        {"http://f:999999999999999999999/c", "invalid port number"},
        {"http://f:-1/", "invalid port number"},
        {"sc://h:x/", "invalid port number"},
        {"http://4294967296/", "invalid IPv4 address"},
        {"http://256.0.0.1/", "invalid IPv4 address"},
        {"http://1.2.3.4.5/", "invalid IPv4 address"},
        {"http://0x100000000/", "invalid IPv4 address"},
        {"http://1.2.3.09/", "invalid IPv4 address"},
        {"http://foo.09/", "invalid IPv4 address"},
        {"http://foo.0x4/", "invalid IPv4 address"},
        {"http://999999999999999999999999/", "invalid IPv4 address"},
        {"http://1.256.3.4/", "invalid IPv4 address"},
        {"http://[::1.2.3.4x]", "invalid IPv6 address"},
        {"http://[1::2::3]", "invalid IPv6 address"},
        {"http://[:1]", "invalid IPv6 address"},
        {"http://[1:]", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:8:9]", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7]", "invalid IPv6 address"},
        {"http://[::1", "invalid IPv6 address"},
        {"http://[]", "invalid IPv6 address"},
        {"http://[12345::]", "invalid IPv6 address"},
        {"http://[::1.2.3.]", "invalid IPv6 address"},
        {"http://[::1.2.3.4.5]", "invalid IPv6 address"},
        {"http://[::01.2.3.4]", "invalid IPv6 address"},
        {"http://[::256.2.3.4]", "invalid IPv6 address"},
        {"http://[1:2:3:4:5:6:7:1.2.3.4]", "invalid IPv6 address"},
        {"sc://[x]/", "invalid IPv6 address"},
        {"http://xn--a.\xC3\xBC/", "invalid international domain name"},
        {"http://\xC2\xAD/", "invalid international domain name"},
        {"http://\xE2\x80\x8D.com/", "invalid international domain name"},
        {"http://%ff/", "invalid international domain name"},
        {"http://%ef%bf%bd/", "invalid international domain name"},
        {"http://\xFF/", "invalid international domain name"},
        {"http://a b/", "invalid domain character"},
        {"http://a<b/", "invalid domain character"},
        {"http://a%00b/", "invalid domain character"},
        {"http://%zz/", "invalid domain character"},
        {"http://a%2Fb/", "invalid domain character"},
        {"http://\xC3\xBC a/", "invalid domain character"},
        {"file://example.com:80/", "invalid domain character"},
        {"sc://a b/", "invalid domain character"},
        {"sc://a<b/", "invalid domain character"},
        {"", "relative URL without a base"},
        {"foo", "relative URL without a base"},
        {"//example.com/", "relative URL without a base"},
        {"/path", "relative URL without a base"},
        {"1http://x/", "relative URL without a base"},
        {"\xC3\xBC:x", "relative URL without a base"},
    };
    for (const FailureCase& c : cases) {
        auto url = parse(c.input);
        ASSERT_FALSE(url.ok()) << c.input << " parsed as " << url->href();
        EXPECT_EQ(url.error().message, c.failure) << c.input;
    }
}

TEST(UrlFailure, AnOpaquePathBaseOnlyTakesFragments) {
    auto base = parse("sc:opaque");
    ASSERT_TRUE(base.ok());
    for (const char* input : {"x", "?q", "/x", ""}) {
        auto url = parse(input, &*base);
        ASSERT_FALSE(url.ok()) << input;
        EXPECT_EQ(url.error().message, "relative URL without a base");
    }
}

TEST(UrlFailure, InputOverFourGibibytesIsRefused) {
    // The parser refuses on the length alone, so the reserved pages are
    // never touched.
    const std::size_t size = std::size_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    void* pages = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    auto url = parse(std::string_view(static_cast<const char*>(pages), size));
    munmap(pages, size);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().message, "URLs more than 4 GB are not supported");
}

}  // namespace

// The basic URL parser and serializer against the URL Standard's examples and
// the well-known web-platform cases.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/url/url.h"

namespace {

using host::url::parse;
using host::url::Url;

struct HrefCase {
    std::string input;
    std::string href;
};

void expect_hrefs(const std::vector<HrefCase>& cases, const char* base_text = nullptr) {
    std::optional<Url> base;
    if (base_text != nullptr) {
        auto parsed = parse(base_text);
        ASSERT_TRUE(parsed.ok()) << base_text;
        base = parsed.value();
    }
    for (const HrefCase& c : cases) {
        auto url = parse(c.input, base ? &*base : nullptr);
        ASSERT_TRUE(url.ok()) << c.input << " -> " << url.error().message;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
}

TEST(UrlParse, SpecialUrlsAreNormalised) {
    expect_hrefs({
        {"http://example.com/a/../b?x#y", "http://example.com/b?x#y"},
        {"HTTP://EXAMPLE.COM", "http://example.com/"},
        {"  \x01http://example.com/ \x1f", "http://example.com/"},
        {"ht\ttp://exa\nmple.com/p\ra", "http://example.com/pa"},
        {"http:\\\\www.google.com\\foo", "http://www.google.com/foo"},
        {"http://example.com\\foo\\bar", "http://example.com/foo/bar"},
        {"http:/example.com/", "http://example.com/"},
        {"http:example.com/", "http://example.com/"},
        {"https:///\\//example.com", "https://example.com/"},
        {"http://user:pass@host/", "http://user:pass@host/"},
        {"http://us er:pa:ss@host", "http://us%20er:pa%3Ass@host/"},
        {"http://a@b@c/", "http://a%40b@c/"},
        {"http://:@host/", "http://host/"},
        {"http://user:@host/", "http://user@host/"},
        {"http://:pw@host/", "http://:pw@host/"},
    });
}

TEST(UrlParse, PortsAreParsedAndDefaultPortsDropped) {
    expect_hrefs({
        {"http://example.com:80/", "http://example.com/"},
        {"https://example.com:443/", "https://example.com/"},
        {"https://example.com:80/", "https://example.com:80/"},
        {"ws://x:80/", "ws://x/"},
        {"wss://x:443", "wss://x/"},
        {"ftp://x:21/", "ftp://x/"},
        {"http://example.com:8080/", "http://example.com:8080/"},
        {"http://f:00000000000000/c", "http://f:0/c"},
        {"http://f:00000000000000000000080/c", "http://f/c"},
        {"http://f:65535/c", "http://f:65535/c"},
        {"http://f:/c", "http://f/c"},
        {"sc://h:80/", "sc://h:80/"},
        {"file://h/x", "file://h/x"},
    });
}

TEST(UrlParse, DotSegmentsAreResolved) {
    expect_hrefs({
        {"http://example.com/foo/%2e%2", "http://example.com/foo/%2e%2"},
        {"http://example.com/foo/%2e./%2e%2e/.%2e/%2e.bar", "http://example.com/%2e.bar"},
        {"http://example.com////../..", "http://example.com//"},
        {"http://example.com/foo/bar//../..", "http://example.com/foo/"},
        {"http://example.com/foo/bar//..", "http://example.com/foo/bar/"},
        {"http://example.com/foo/.", "http://example.com/foo/"},
        {"http://example.com/./foo", "http://example.com/foo"},
        {"http://example.com/%2E%2e/x", "http://example.com/x"},
        {"http://example.com/a/%2E", "http://example.com/a/"},
        {"http://example.com/usr/..", "http://example.com/"},
        {"http://example.com/..\\..\\x", "http://example.com/x"},
        {"sc://h/a/../b", "sc://h/b"},
        {"sc://h/a\\..\\b", "sc://h/a\\..\\b"},
    });
}

TEST(UrlParse, Ipv4AddressesAreNormalised) {
    expect_hrefs({
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://127.1/", "http://127.0.0.1/"},
        {"http://0300.0250.0.1/", "http://192.168.0.1/"},
        {"http://192.168.257/", "http://192.168.1.1/"},
        {"http://0x7F000001/", "http://127.0.0.1/"},
        {"http://4294967295/", "http://255.255.255.255/"},
        {"http://1.2.3.4./", "http://1.2.3.4/"},
        {"http://0x/", "http://0.0.0.0/"},
        {"http://0/", "http://0.0.0.0/"},
        {"http://%30%78%63%30%2e%30%32%35%30.01", "http://192.168.0.1/"},
        {"http://09.foo/", "http://09.foo/"},
        {"http://1.2.3.4x/", "http://1.2.3.4x/"},
        {"sc://127.1/", "sc://127.1/"},
    });
}

TEST(UrlParse, Ipv6AddressesAreCompressed) {
    expect_hrefs({
        {"http://[1:0::]", "http://[1::]/"},
        {"http://[::]", "http://[::]/"},
        {"http://[0:0:0:0:0:0:0:1]", "http://[::1]/"},
        {"http://[2001:DB8:0:0:1:0:0:1]/", "http://[2001:db8::1:0:0:1]/"},
        {"http://[0:f:0:0:f:f:0:0]", "http://[0:f::f:f:0:0]/"},
        {"http://[1:0:1:0:1:0:1:0]", "http://[1:0:1:0:1:0:1:0]/"},
        {"http://[0:0:0:0:0:0:13.1.68.3]", "http://[::d01:4403]/"},
        {"http://[::127.0.0.1]", "http://[::7f00:1]/"},
        {"http://[::ffff:192.168.0.1]:8080/", "http://[::ffff:c0a8:1]:8080/"},
        {"http://[0001:0002::0003]", "http://[1:2::3]/"},
        {"sc://[::1]/", "sc://[::1]/"},
        {"file://[1::8]/", "file://[1::8]/"},
    });
}

TEST(UrlParse, DomainsGoThroughIdna) {
    expect_hrefs({
        {"http://b\xC3\xBC" "cher.de", "http://xn--bcher-kva.de/"},
        {"http://B\xC3\x9C" "CHER.DE/", "http://xn--bcher-kva.de/"},
        {"http://www\xEF\xBC\x8E" "example\xEF\xBC\x8E" "com/", "http://www.example.com/"},
        {"http://\xEF\xBC\xA7\xEF\xBC\xAF\xE3\x80\x82" "com/", "http://go.com/"},
        {"http://a\xC2\xAD" "b/", "http://ab/"},
        {"http://\xE2\x98\x95.example/", "http://xn--53h.example/"},
        {"http://xn--bcher-kva.de/", "http://xn--bcher-kva.de/"},
        {"http://XN--A.com/", "http://xn--a.com/"},
        {"http://ex%41mple.com/", "http://example.com/"},
        {"http://a_b.com/", "http://a_b.com/"},
        {"http://-a-.com/", "http://-a-.com/"},
    });
}

TEST(UrlParse, ComponentsArePercentEncodedWithTheirOwnSets) {
    expect_hrefs({
        {"http://h/ \"<>`{}^|%zz%", "http://h/%20%22%3C%3E%60%7B%7D%5E|%zz%"},
        {"http://h/?' \"<>`{}", "http://h/?%27%20%22%3C%3E`{}"},
        {"sc://h/?' \"<>`", "sc://h/?'%20%22%3C%3E`"},
        {"http://h/#\" <>`'{}", "http://h/#%22%20%3C%3E%60'{}"},
        {"http://h/\xC3\xBC?\xC3\xBC#\xC3\xBC", "http://h/%C3%BC?%C3%BC#%C3%BC"},
        {"http://h/p#a#b", "http://h/p#a#b"},
        {"http://h/p?a?b#c", "http://h/p?a?b#c"},
        {"http://h/\x7f", "http://h/%7F"},
        {"http://\xC3\xBC:\xC3\xBC@h/", "http://%C3%BC:%C3%BC@h/"},
        {"http://a;b=c[]|@h/", "http://a%3Bb%3Dc%5B%5D%7C@h/"},
        {"sc://H\xC3\xBC%41/", "sc://H%C3%BC%41/"},
        {"https://example.org/\xF0\x9F\x92\xA9", "https://example.org/%F0%9F%92%A9"},
    });
}

TEST(UrlParse, FileUrls) {
    expect_hrefs({
        {"file:///C:/x", "file:///C:/x"},
        {"file:c|/x", "file:///c:/x"},
        {"file://localhost/x", "file:///x"},
        {"file://LOCALHOST/x", "file:///x"},
        {"file://host/x", "file://host/x"},
        {"file://C:/x", "file:///C:/x"},
        {"file:///C:/../..", "file:///C:/"},
        {"file:/x", "file:///x"},
        {"file:\\\\server\\share", "file://server/share"},
        {"file:?q", "file:///?q"},
        {"file:", "file:///"},
        {"file://", "file:///"},
        {"FILE://h\xC3\xBC/", "file://xn--h-eha/"},
        {"file:///ada/Analytical%20Engine/README.md", "file:///ada/Analytical%20Engine/README.md"},
    });
}

TEST(UrlParse, NonSpecialAndOpaquePaths) {
    expect_hrefs({
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"javascript:alert(1)", "javascript:alert(1)"},
        {"data:text/html,<b>x</b>", "data:text/html,<b>x</b>"},
        {"data:text/plain,a  ", "data:text/plain,a"},
        {"urn:isbn:9780307476463", "urn:isbn:9780307476463"},
        {"sc:a b", "sc:a b"},
        {"sc:a ?q", "sc:a%20?q"},
        {"sc:a #f", "sc:a%20#f"},
        {"sc:\\../", "sc:\\../"},
        {"sc:\xC3\xBC\x01x", "sc:%C3%BC%01x"},
        {"sc:", "sc:"},
        {"sc:/", "sc:/"},
        {"sc://", "sc://"},
        {"sc://?", "sc://?"},
        {"sc://HoSt/", "sc://HoSt/"},
        {"sc:/.//p", "sc:/.//p"},
        {"web+demo:/.//not-a-host/", "web+demo:/.//not-a-host/"},
        {"web+demo:/path/..//not-a-host/", "web+demo:/.//not-a-host/"},
        {"SC+x-1.2://h/", "sc+x-1.2://h/"},
    });
}

TEST(UrlParse, RelativeReferencesResolveAgainstAnHttpBase) {
    expect_hrefs(
        {
            {"", "http://example.org/foo/bar?q"},
            {"?x", "http://example.org/foo/bar?x"},
            {"#y", "http://example.org/foo/bar?q#y"},
            {"x", "http://example.org/foo/x"},
            {".", "http://example.org/foo/"},
            {"../x", "http://example.org/x"},
            {"../../../x", "http://example.org/x"},
            {"/x", "http://example.org/x"},
            {"\\x", "http://example.org/x"},
            {"//other/x", "http://other/x"},
            {"\\\\other\\x", "http://other/x"},
            {"http:x", "http://example.org/foo/x"},
            {"http:/x", "http://example.org/x"},
            {"http://other", "http://other/"},
            {"https:x", "https://x/"},
            {"sc:x", "sc:x"},
            {"\xF0\x9F\x8D\xA3", "http://example.org/foo/%F0%9F%8D%A3"},
            {"//user@other:81", "http://user@other:81/"},
        },
        "http://example.org/foo/bar?q#f");
}

TEST(UrlParse, RelativeReferencesResolveAgainstOtherBases) {
    expect_hrefs({{"#frag", "sc:opaque?q#frag"}}, "sc:opaque?q#f");
    expect_hrefs({{"x", "sc://h/a/x"}, {"//g/y", "sc://g/y"}, {"?q", "sc://h/a/b?q"}},
                 "sc://h/a/b");
    expect_hrefs(
        {
            {"/x", "file:///C:/x"},
            {"x", "file:///C:/a/x"},
            {"..", "file:///C:/"},
            {"../../..", "file:///C:/"},
            {"//host/x", "file://host/x"},
            {"C|/y", "file:///C:/y"},
            {"D|", "file:///D:"},
            {"?q", "file:///C:/a/b?q"},
            {"file:x", "file:///C:/a/x"},
            {"http://h/", "http://h/"},
        },
        "file:///C:/a/b");
    expect_hrefs({{"x", "file://srv/a/x"}, {"/y", "file://srv/y"}}, "file://srv/a/b");
}

TEST(UrlParse, FileReferencesKeepHostsAndDriveLetters) {
    expect_hrefs(
        {
            {"file:c:\\foo\\bar.html", "file:///c:/foo/bar.html"},
            {"  File:c|////foo\\bar.html", "file:///c:////foo/bar.html"},
            {"/C|\\foo\\bar", "file:///C:/foo/bar"},
            {"//server/file", "file://server/file"},
            {"/\\server/file", "file://server/file"},
            {"file:test", "file:///tmp/mock/test"},
        },
        "file:///tmp/mock/path");
    expect_hrefs(
        {
            {"\\//pig", "file:///pig"},
            {"//localhost//pig", "file:////pig"},
            {"/..//localhost//pig", "file://lion//localhost//pig"},
            {"file://", "file:///"},
            {"/?chai", "file://lion/?chai"},
        },
        "file://lion/");
    expect_hrefs(
        {
            {"C|", "file://host/C:"},
            {"C|#", "file://host/C:#"},
            {"C|\n/", "file://host/C:/"},
            {"C|\\", "file://host/C:/"},
            {"C", "file://host/dir/C"},
            {"C|a", "file://host/dir/C|a"},
            {"/c:/foo/bar", "file://host/c:/foo/bar"},
        },
        "file://host/dir/file");
    expect_hrefs({
        {"file:///C%3A/", "file:///C%3A/"},
        {"file://spider///", "file://spider///"},
        {"file:\\\\localhost//", "file:////"},
        {"file://localhost//a//../..//foo", "file://///foo"},
        {"file:\\\\\\\\?fox", "file:////?fox"},
        {"file:////C:/..", "file:////"},
    });
}

TEST(UrlParse, AttributesOfAFullUrl) {
    auto url = parse("https://user:pass@sub.example.com:8080/p/a/t/h?query=string#hash");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pass");
    EXPECT_EQ(url->host(), "sub.example.com:8080");
    EXPECT_EQ(url->hostname(), "sub.example.com");
    EXPECT_EQ(url->port(), "8080");
    EXPECT_EQ(url->port_number(), 8080);
    EXPECT_EQ(url->pathname(), "/p/a/t/h");
    EXPECT_EQ(url->search(), "?query=string");
    EXPECT_EQ(url->hash(), "#hash");
    EXPECT_EQ(url->origin(), "https://sub.example.com:8080");
    EXPECT_TRUE(url->is_special());
    EXPECT_TRUE(url->has_host());
    EXPECT_FALSE(url->has_opaque_path());
}

TEST(UrlParse, AttributesOfSparseUrls) {
    auto empty_parts = parse("http://h/?#");
    ASSERT_TRUE(empty_parts.ok());
    EXPECT_EQ(empty_parts->href(), "http://h/?#");
    EXPECT_EQ(empty_parts->search(), "");
    EXPECT_EQ(empty_parts->hash(), "");
    EXPECT_EQ(empty_parts->query(), std::optional<std::string>(""));
    EXPECT_EQ(empty_parts->fragment(), std::optional<std::string>(""));

    auto opaque = parse("mailto:a@b");
    ASSERT_TRUE(opaque.ok());
    EXPECT_TRUE(opaque->has_opaque_path());
    EXPECT_FALSE(opaque->has_host());
    EXPECT_EQ(opaque->host(), "");
    EXPECT_EQ(opaque->hostname(), "");
    EXPECT_EQ(opaque->port(), "");
    EXPECT_EQ(opaque->pathname(), "a@b");
    EXPECT_FALSE(opaque->query().has_value());
    EXPECT_FALSE(opaque->is_special());
}

TEST(UrlParse, Origins) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://example.com:8080/x", "http://example.com:8080"},
        {"https://example.com:443/", "https://example.com"},
        {"ws://h/", "ws://h"},
        {"wss://h:1/", "wss://h:1"},
        {"ftp://h/", "ftp://h"},
        {"http://[::1]:81/", "http://[::1]:81"},
        {"http://b\xC3\xBC" "cher.de/", "http://xn--bcher-kva.de"},
        {"file:///x", "null"},
        {"sc://h/", "null"},
        {"javascript:x", "null"},
        {"data:text/plain,x", "null"},
        {"blob:https://whatwg.org/d0360e2f-caee-469f-9a2f-87d5b0456f6f", "https://whatwg.org"},
        {"blob:http://h:81/x", "http://h:81"},
        {"blob:ftp://h/x", "null"},
        {"blob:file:///x", "null"},
        {"blob:blob:https://h/", "null"},
        {"blob:d3958f5c-0777-0845-9dcf-2cb28783acaf", "null"},
    };
    for (const auto& [input, origin] : cases) {
        auto url = parse(input);
        ASSERT_TRUE(url.ok()) << input;
        EXPECT_EQ(url->origin(), origin) << input;
    }
}

TEST(UrlParse, EqualityComparesSerializations) {
    EXPECT_EQ(parse("HTTP://H:80/a/./b").value(), parse("http://h/a/b").value());
    EXPECT_FALSE(parse("http://h/a").value() == parse("http://h/b").value());
}

}  // namespace

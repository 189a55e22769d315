/*
 * Table-driven tests that compile URL patterns with UrlPattern::compile and check them against
 * URLs parsed by host::url::parse. Every MatchCase row goes through one parameterized test. If the
 * pattern fails to compile or the URL fails to parse, the row stops with the error message;
 * otherwise matches() must equal the row's flag. The match suites cover scheme, host and port
 * matching, normalizing both sides, the defaults filled in when a pattern stops before its path,
 * query or fragment, and named groups with modifiers. A second fixture checks the exact error text
 * for patterns that must not compile, and a last test checks that a copied pattern still works.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/acl/url_pattern.h"
#include "host/url/url.h"

namespace {

using host::acl::UrlPattern;

// One row: the pattern text, the URL text, and whether the compiled pattern must accept the parsed
// URL.
struct MatchCase {
    std::string pattern;
    std::string url;
    bool matches;
};

// gtest uses this to name a failing row by its pattern and URL.
std::ostream& operator<<(std::ostream& out, const MatchCase& c) {
    return out << c.pattern << " vs " << c.url;
}

class UrlPatternMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(UrlPatternMatch, MatchesParsedUrl) {
    const MatchCase& c = GetParam();
    auto pattern = UrlPattern::compile(c.pattern);
    // The streamed message is only evaluated when the assertion fails, so error() is read only
    // when ok() is false. Stopping here reports a bad pattern as a compile failure, not as a wrong
    // match.
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    auto url = host::url::parse(c.url);
    ASSERT_TRUE(url.ok()) << c.url << ": " << url.error().message;
    // Matching takes the parsed URL value, not its text. Equal URLs written differently, such as
    // with :443 or an uppercase host, must therefore give the same answer.
    EXPECT_EQ(pattern->matches(url.value()), c.matches) << c.pattern << " vs " << c.url;
}

INSTANTIATE_TEST_SUITE_P(
    SystemPatterns, UrlPatternMatch,
    testing::Values(
        MatchCase{"https://kiru.example/*", "https://kiru.example/", true},
        MatchCase{"https://kiru.example/*", "https://kiru.example/a/b?x=1#f", true},
        MatchCase{"https://kiru.example/*", "https://kiru.example:443/", true},
        MatchCase{"https://kiru.example/*", "https://user:pw@kiru.example/", true},
        MatchCase{"https://kiru.example/*", "https://KIRU.Example/", true},
        MatchCase{"https://kiru.example/*", "https://kiru.example:8443/", false},
        MatchCase{"https://kiru.example/*", "http://kiru.example/", false},
        MatchCase{"https://kiru.example/*", "https://www.kiru.example/", false},
        MatchCase{"https://*.kiru.example/*", "https://www.kiru.example/", true},
        MatchCase{"https://*.kiru.example/*", "https://a.b.kiru.example/x", true},
        MatchCase{"https://*.kiru.example/*", "https://kiru.example/", false},
        MatchCase{"https://*.kiru.example/*", "https://evilkiru.example/", false},
        MatchCase{"https://*.kiru.example/*", "https://kiru.example.evil.test/", false},
        MatchCase{"https://*.kiru.example/*", "https://www.kiru.example:8443/", false},
        MatchCase{"http://localhost:*/*", "http://localhost/", true},
        MatchCase{"http://localhost:*/*", "http://localhost:1420/x?y", true},
        MatchCase{"http://localhost:*/*", "https://localhost/", false},
        MatchCase{"http://localhost:*/*", "http://localhost.evil.test/", false},
        MatchCase{"http://127.0.0.1:*/*", "http://127.0.0.1:8080/", true},
        MatchCase{"http://127.0.0.1:*/*", "http://127.1/", true},
        MatchCase{"http://127.0.0.1:*/*", "http://127.0.0.2/", false},
        MatchCase{"mailto:*", "mailto:someone@kiru.example", true},
        MatchCase{"mailto:*", "https://kiru.example/", false}));

// The pattern text is brought into the same form as the parsed URL. This covers an uppercase
// scheme and host, an explicit default port, host bytes in another case, raw non-ASCII or space in
// the path (compared as percent-escapes), and dot segments (a/../b becomes b, so /a/b/x no longer
// matches). IPv6 colons inside a pattern host must be escaped, and [\:\:1] then matches [0:0::1].
// Because :sub is a non-empty group, the bare host has nothing to fill it and fails.
INSTANTIATE_TEST_SUITE_P(
    Canonicalization, UrlPatternMatch,
    testing::Values(
        MatchCase{"HTTPS://KIRU.EXAMPLE/*", "https://kiru.example/", true},
        MatchCase{"https://kiru.example:443/*", "https://kiru.example/", true},
        MatchCase{"https://kiru.example:8443/*", "https://kiru.example:8443/", true},
        MatchCase{"https://kiru.example:8443/*", "https://kiru.example/", false},
        MatchCase{"https://b\xC3\xBC" "cher.example/*", "https://B\xC3\x9C" "CHER.example/", true},
        MatchCase{"https://[\\:\\:1]:*/*", "https://[0:0::1]:8443/", true},
        // A name after the host is a group of the hostname, not a port.
        MatchCase{"https://kiru.example:sub/*", "https://kiru.examples/", true},
        MatchCase{"https://kiru.example:sub/*", "https://kiru.example/", false},
        MatchCase{"https://kiru.example/caf\xC3\xA9/*", "https://kiru.example/caf%C3%A9/x", true},
        MatchCase{"https://kiru.example/a b/*", "https://kiru.example/a%20b/x", true},
        MatchCase{"https://kiru.example/a/../b/*", "https://kiru.example/b/x", true},
        MatchCase{"https://kiru.example/a/../b/*", "https://kiru.example/a/b/x", false}));

// A component written in the pattern is matched exactly, and each later component left out becomes
// a wildcard. So /a/b rejects /a/b/ but accepts any query and fragment after /a/b.
INSTANTIATE_TEST_SUITE_P(
    ConstructorStringDefaults, UrlPatternMatch,
    testing::Values(
        // An origin alone leaves path, query and fragment open.
        MatchCase{"https://kiru.example", "https://kiru.example/any/path?q#h", true},
        // A path leaves query and fragment open.
        MatchCase{"https://kiru.example/a/b", "https://kiru.example/a/b?q#h", true},
        MatchCase{"https://kiru.example/a/b", "https://kiru.example/a/b/", false},
        // A query leaves the fragment open.
        MatchCase{"https://kiru.example/a?x=1", "https://kiru.example/a?x=1#y", true},
        MatchCase{"https://kiru.example/a?x=1", "https://kiru.example/a?x=2", false},
        // A fragment after the path means an empty query.
        MatchCase{"https://kiru.example/a#top", "https://kiru.example/a#top", true},
        MatchCase{"https://kiru.example/a#top", "https://kiru.example/a?q#top", false}));

// :name takes exactly one non-empty segment, never crossing a slash. The ? suffix makes the slash
// and the group optional together, so /x matches but /x/ does not. * allows zero or more segments
// and + allows one or more. {v1/}? is an optional literal, and v2 is not accepted in its place. A
// bare * spans slashes, while :page.html stays inside one segment. In the host, :sub takes exactly
// one label. A backslash-escaped * is a literal asterisk.
INSTANTIATE_TEST_SUITE_P(
    GroupsAndModifiers, UrlPatternMatch,
    testing::Values(
        MatchCase{"https://kiru.example/app/:name", "https://kiru.example/app/x", true},
        MatchCase{"https://kiru.example/app/:name", "https://kiru.example/app/x/y", false},
        MatchCase{"https://kiru.example/app/:name", "https://kiru.example/app/", false},
        MatchCase{"https://kiru.example/x/:id?", "https://kiru.example/x", true},
        MatchCase{"https://kiru.example/x/:id?", "https://kiru.example/x/1", true},
        MatchCase{"https://kiru.example/x/:id?", "https://kiru.example/x/", false},
        MatchCase{"https://kiru.example/x/:id*", "https://kiru.example/x", true},
        MatchCase{"https://kiru.example/x/:id*", "https://kiru.example/x/1/2", true},
        MatchCase{"https://kiru.example/x/:id*", "https://kiru.example/x/", false},
        MatchCase{"https://kiru.example/x/:id+", "https://kiru.example/x/1/2", true},
        MatchCase{"https://kiru.example/x/:id+", "https://kiru.example/x", false},
        MatchCase{"https://kiru.example/{v1/}?api/*", "https://kiru.example/api/x", true},
        MatchCase{"https://kiru.example/{v1/}?api/*", "https://kiru.example/v1/api/x", true},
        MatchCase{"https://kiru.example/{v1/}?api/*", "https://kiru.example/v2/api/x", false},
        MatchCase{"https://kiru.example/*.html", "https://kiru.example/a/b.html", true},
        MatchCase{"https://kiru.example/*.html", "https://kiru.example/a.htm", false},
        MatchCase{"https://kiru.example/:page.html", "https://kiru.example/index.html", true},
        MatchCase{"https://kiru.example/:page.html", "https://kiru.example/a/b.html", false},
        MatchCase{"https://:sub.kiru.example/*", "https://www.kiru.example/", true},
        MatchCase{"https://:sub.kiru.example/*", "https://a.b.kiru.example/", false},
        MatchCase{"https://kiru.example/\\*", "https://kiru.example/*", true},
        MatchCase{"https://kiru.example/\\*", "https://kiru.example/a", false}));

// The pattern, and the reason the message must end with; the test builds the full expected text.
struct ErrorCase {
    std::string pattern;
    std::string reason;
};

std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.pattern; }

class UrlPatternCompileError : public testing::TestWithParam<ErrorCase> {};

TEST_P(UrlPatternCompileError, IsAnErrorValueNamingThePattern) {
    const ErrorCase& c = GetParam();
    auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_FALSE(pattern.ok()) << c.pattern;
    EXPECT_EQ(pattern.error().message, "invalid URL pattern \"" + c.pattern + "\": " + c.reason);
}

// Regex groups are refused whether bare or attached to a named group. Syntax errors quote the
// component they occur in, such as the path, or the hostname for an unescaped [::1]. A port that
// is too large and a negative port give different messages. Invalid UTF-8 is reported without
// naming a component.
INSTANTIATE_TEST_SUITE_P(
    Cases, UrlPatternCompileError,
    testing::Values(
        ErrorCase{"/relative/*", "a relative pattern needs a base URL"},
        ErrorCase{"https://kiru.example/(\\d+)", "regular expression groups are not supported"},
        ErrorCase{"https://kiru.example/:id(\\d+)", "regular expression groups are not supported"},
        ErrorCase{"https://kiru.example/(a", "invalid pattern syntax in \"/(a\""},
        ErrorCase{"https://kiru.example/:", "invalid pattern syntax in \"/:\""},
        ErrorCase{"https://kiru.example/*\\", "invalid pattern syntax in \"/*\\\""},
        ErrorCase{"https://kiru.example/{a", "unexpected end of \"/{a\""},
        ErrorCase{"https://kiru.example/:a/:a", "duplicate group name \"a\""},
        ErrorCase{"https://kiru.example:99999/*", "port out of range \"99999\""},
        ErrorCase{"https://kiru.example:-1/*", "invalid port \"-1\""},
        ErrorCase{"https://[::1]/*", "invalid pattern syntax in \"[::1]\""},
        ErrorCase{"https://exa mple.com/*", "invalid hostname \"exa mple.com\""},
        ErrorCase{"ht tp://kiru.example/*", "invalid protocol \"ht tp\""},
        ErrorCase{"https://kiru.example/\xFF", "not valid UTF-8"}));

// The copy is made from value() into a const object, and must still report its source text and
// match through its compiled matcher.
TEST(UrlPattern, CopiesKeepSourceAndMatcher) {
    auto compiled = UrlPattern::compile("https://*.kiru.example/*");
    ASSERT_TRUE(compiled.ok());
    const UrlPattern copy = compiled.value();
    auto url = host::url::parse("https://www.kiru.example/");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(copy.source(), "https://*.kiru.example/*");
    EXPECT_TRUE(copy.matches(url.value()));
}

}  // namespace

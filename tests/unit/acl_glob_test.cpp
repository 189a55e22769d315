/*
 * Tests GlobPattern::compile and matches on label strings. A pattern must match the whole label.
 * "*" matches any run of characters, the empty run included, and "?" matches exactly one
 * character. text() gives back the pattern exactly as it was written. Patterns that compile
 * rejects must give an error value whose message starts with the quoted pattern.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/acl/glob_pattern.h"

namespace {

using host::acl::GlobPattern;

struct GlobCase {
    std::string pattern;
    std::string label;
    bool matches;
};

std::ostream& operator<<(std::ostream& out, const GlobCase& c) {
    return out << c.pattern << " vs " << c.label;
}

class GlobMatch : public testing::TestWithParam<GlobCase> {};

// Each case must compile. Its result is then compared with the expectation, and its text must
// round-trip unchanged.
TEST_P(GlobMatch, MatchesWholeLabel) {
    const GlobCase& c = GetParam();
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(pattern.ok()) << pattern.error().message;
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
    EXPECT_EQ(pattern->text(), c.pattern);
}

// "main-*" matches "main-" because "*" may be empty, and "main-*" does not match "main" because
// the literal "-" is required. "*a*b" fails on "xaxxbc" because the match must reach the end of
// the label. The empty pattern matches only the empty label.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlobMatch,
    testing::Values(GlobCase{"main", "main", true}, GlobCase{"main", "Main", false},
                    GlobCase{"main", "main2", false}, GlobCase{"main", "mai", false},
                    GlobCase{"main", "", false}, GlobCase{"update", "update", true},
                    GlobCase{"main-*", "main-1", true}, GlobCase{"main-*", "main-", true},
                    GlobCase{"main-*", "main", false}, GlobCase{"*", "anything", true},
                    GlobCase{"*", "", true}, GlobCase{"?", "a", true}, GlobCase{"?", "", false},
                    GlobCase{"?", "ab", false}, GlobCase{"a?c", "abc", true},
                    GlobCase{"a?c", "a\xC3\xA9" "c", true}, GlobCase{"a?c", "ac", false},
                    GlobCase{"*-window", "update-window", true},
                    GlobCase{"*a*b", "xaxxb", true}, GlobCase{"*a*b", "xaxxbc", false},
                    GlobCase{"upd*e", "update", true}, GlobCase{"upd*e", "updat", false},
                    GlobCase{"**", "x", true}, GlobCase{"", "", true}, GlobCase{"", "x", false}));

struct GlobErrorCase {
    std::string pattern;
};

std::ostream& operator<<(std::ostream& out, const GlobErrorCase& c) { return out << c.pattern; }

class GlobCompileError : public testing::TestWithParam<GlobErrorCase> {};

// rfind(prefix, 0) == 0 tests that the message starts with the prefix. Any reason after the quoted
// pattern may vary.
TEST_P(GlobCompileError, IsAnErrorValueNamingThePattern) {
    auto pattern = GlobPattern::compile(GetParam().pattern);
    ASSERT_FALSE(pattern.ok());
    EXPECT_EQ(pattern.error().message.rfind("invalid glob pattern \"" + GetParam().pattern + "\"", 0), 0u)
        << pattern.error().message;
}

// Rejected inputs are a bracket class, a stray "]", a backslash escape, and two patterns written
// with raw byte escapes.
INSTANTIATE_TEST_SUITE_P(Cases, GlobCompileError,
                         testing::Values(GlobErrorCase{"[ab]"}, GlobErrorCase{"main]"},
                                         GlobErrorCase{"a\\*"}, GlobErrorCase{"ma\xC3"},
                                         GlobErrorCase{"\xFFmain"}));

}  // namespace

/*
 * Tests parse_semver, to_string and precedence against Semantic Versioning text. Accepted forms
 * must print back byte for byte, and rejected forms must carry a non-empty message. Ordering must
 * ignore build metadata, while equality does not. A seeded random run mixes fragments and raw
 * bytes to check that any input yields a result rather than a crash.
 */
#include "host/codec/semver.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using host::SemVer;
using namespace std::string_view_literals;

TEST(SemVer, ParsesValidForms) {
    const struct {
        std::string_view text;
        SemVer expected;
    } cases[] = {
        {"0.2.0", {0, 2, 0, {}, {}}},
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
        {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
        {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
        {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
        {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
        {"1.0.0-0a.01a", {1, 0, 0, {"0a", "01a"}, {}}},
        {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
        {"1.0.0+001.0-1", {1, 0, 0, {}, {"001", "0-1"}}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
        {"1.0.0-rc.1+build-1", {1, 0, 0, {"rc", "1"}, {"build-1"}}},
        {"18446744073709551615.0.0", {18446744073709551615u, 0, 0, {}, {}}},
        {"1.0.0-99999999999999999999999", {1, 0, 0, {"99999999999999999999999"}, {}}},
    };
    // Every accepted text is also printed back, so identifiers must be kept as written. This
    // includes build identifiers with leading zeros such as 001, and a 23-digit prerelease number
    // that does not fit in 64 bits. By contrast, 18446744073709551615 is the largest core number
    // accepted.
    for (const auto& c : cases) {
        const auto parsed = host::parse_semver(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(*parsed, c.expected) << c.text;
        EXPECT_EQ(host::to_string(*parsed), c.text);
    }
}

TEST(SemVer, RefusesInvalidForms) {
    // These are rejected: missing or extra core parts, empty identifiers or separators, and
    // leading zeros in core numbers or numeric prerelease identifiers. So are surrounding
    // whitespace or prefixes, characters other than ASCII letters, digits and hyphens, a core
    // number one past the 64-bit maximum, and the trailing NUL kept by the sv literal.
    const std::string_view cases[] = {
        "",
        "1",
        "1.2",
        "1.2.3.4",
        "1.2.3-",
        "1.2.3+",
        "1.2.3-+build",
        "01.2.3",
        "1.02.3",
        "1.2.03",
        "00.0.0",
        "1.2.3-01",
        "1.2.3-alpha.01",
        "1.2.3-alpha..1",
        "1.2.3-alpha.",
        "1.2.3+build.",
        "1.2.3+.build",
        "1.2.3+a+b",
        "1..3",
        ".1.2.3",
        "1.2.3.",
        "v1.2.3",
        " 1.2.3",
        "1.2.3 ",
        "1.2.3\n",
        "-1.2.3",
        "+1.2.3",
        "1.2.-3",
        "1.2.3-al_pha",
        "1.2.3-alph\xc3\xa4",
        "1.2.3+\xff\xfe",
        "\xed\xa0\x80.0.0",
        "18446744073709551616.0.0",
        "0.99999999999999999999999.0",
        "1.2.3\0"sv,
    };
    for (const auto text : cases) {
        const auto parsed = host::parse_semver(text);
        EXPECT_FALSE(parsed.ok()) << text;
        if (!parsed.ok()) {
            EXPECT_FALSE(parsed.error().message.empty()) << text;
        }
    }
}

// Each input is invalid through overflow, a trailing dot or having only dots. These checks show
// that sheer length still gets a failure result back.
TEST(SemVer, RefusesVeryLongInputs) {
    const std::string huge_number(100000, '9');
    EXPECT_FALSE(host::parse_semver(huge_number + ".0.0").ok());
    EXPECT_FALSE(host::parse_semver("0.0." + huge_number).ok());
    std::string dots = "1.2.3-";
    for (int i = 0; i < 100000; ++i) dots += "a.";
    EXPECT_FALSE(host::parse_semver(dots).ok());
    EXPECT_FALSE(host::parse_semver(std::string(1 << 20, '.')).ok());
}

// Whatever the bytes, the parser gives a value; what it accepts prints back
// exactly as it was written.
TEST(SemVer, ArbitraryBytesGiveAValueNeverACrash) {
    // The fixed seed 7 makes every run see the same 5,000 inputs of 0 to 23 pieces, with about one
    // piece in four a raw byte.
    std::mt19937 random(7);
    const std::string_view pieces[] = {"0", "1", "01", "9", ".", "-", "+", "a", "Z", "\xff", "\0"sv, "."};
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const auto length = random() % 24;
        for (unsigned i = 0; i < length; ++i) {
            if (random() % 4 == 0) {
                text.push_back(static_cast<char>(random()));
            } else {
                text += pieces[random() % std::size(pieces)];
            }
        }
        const auto parsed = host::parse_semver(text);
        if (parsed.ok()) {
            EXPECT_EQ(host::to_string(*parsed), text);
        }
    }
}

// Records a failed parse as a test failure but returns a default SemVer, so the comparison tests
// keep running.
SemVer parse(std::string_view text) {
    auto parsed = host::parse_semver(text);
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.ok() ? std::move(parsed).value() : SemVer{};
}

TEST(SemVer, PrecedenceFollowsTheStandardsChain) {
    const std::string_view chain[] = {
        "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0", "2.1.0", "2.1.1",
    };
    for (std::size_t i = 0; i < std::size(chain); ++i) {
        for (std::size_t j = 0; j < std::size(chain); ++j) {
            // Comparing every pair against i <=> j requires the chain to be strictly increasing
            // and each version to equal itself.
            EXPECT_EQ(host::precedence(parse(chain[i]), parse(chain[j])), i <=> j)
                << chain[i] << " vs " << chain[j];
        }
    }
}

TEST(SemVer, PrecedenceComparesNumbersAsNumbers) {
    const struct {
        std::string_view lower, higher;
    } cases[] = {
        {"1.0.0-2", "1.0.0-10"},
        {"1.0.0-9", "1.0.0-18446744073709551616"},
        {"1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        {"1.0.0-999", "1.0.0-a"},  // numeric below alphanumeric
        {"1.0.0-B", "1.0.0-a"},    // ASCII order
        {"1.0.0-a", "1.0.0-a.0"},
        {"9.0.0", "10.0.0"},
    };
    // Prerelease numbers beyond 64 bits still compare by value, and numeric identifiers rank below
    // alphanumeric ones. Letters compare by ASCII code, so B precedes a, and a longer identifier
    // list wins when the shared part is equal. Each pair is checked in both directions.
    for (const auto& c : cases) {
        EXPECT_EQ(host::precedence(parse(c.lower), parse(c.higher)), std::strong_ordering::less)
            << c.lower << " < " << c.higher;
        EXPECT_EQ(host::precedence(parse(c.higher), parse(c.lower)), std::strong_ordering::greater)
            << c.higher << " > " << c.lower;
    }
}

TEST(SemVer, BuildMetadataCountsForEqualityButNotForPrecedence) {
    const SemVer plain = parse("1.0.0-beta");
    const SemVer built = parse("1.0.0-beta+exp.sha.5114f85");
    const SemVer other = parse("1.0.0-beta+20130313144700");
    EXPECT_EQ(host::precedence(plain, built), std::strong_ordering::equal);
    EXPECT_EQ(host::precedence(built, other), std::strong_ordering::equal);
    EXPECT_NE(plain, built);
    EXPECT_NE(built, other);
    EXPECT_EQ(built, parse("1.0.0-beta+exp.sha.5114f85"));
}

}  // namespace

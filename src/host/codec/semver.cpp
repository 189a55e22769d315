/*
 * Parses semantic versions by cutting off build metadata at the first "+", then the pre-release at
 * the first "-", then checking three dot-separated numbers. Each step returns the first rule it
 * finds broken as an error. precedence compares the three numbers, then the pre-release
 * identifiers one by one. to_string joins the parts back together with the same separators.
 */
#include "host/codec/semver.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace host {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_character(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// Always yields at least one part, and empty parts where dots are leading, trailing or doubled:
// "1..2" gives "1", "", "2". Every caller rejects an empty part.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

Error invalid(std::string_view what) {
    return make_error("invalid semantic version: " + std::string(what));
}

// <numeric identifier> ::= "0" | <positive digit> | <positive digit> <digits>
Result<std::uint64_t> parse_number(std::string_view text, std::string_view name) {
    const std::string what(name);
    // The checks run in this order, so "" reports empty, "0x" reports a non-digit, and "01"
    // reports a leading zero.
    if (text.empty()) return invalid("empty " + what + " version");
    if (!all_digits(text)) return invalid("non-digit in " + what + " version");
    if (text.size() > 1 && text[0] == '0') return invalid("leading zero in " + what + " version");
    std::uint64_t value = 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying. value * 10 + digit stays within range exactly when value is at
        // most (max - digit) / 10, with integer division. So 18446744073709551615 parses, while
        // 18446744073709551616 fails at its last digit.
        if (value > (max - digit) / 10) return invalid(what + " version does not fit in 64 bits");
        value = value * 10 + digit;
    }
    return value;
}

enum class IdentifierKind { PreRelease, Build };

// Pre-release identifiers that are all digits are numeric identifiers and
// may not have leading zeros; build identifiers may.
Result<std::vector<std::string>> parse_identifiers(std::string_view text, IdentifierKind kind) {
    const std::string_view what = kind == IdentifierKind::PreRelease ? "pre-release" : "build metadata";
    std::vector<std::string> identifiers;
    for (const std::string_view part : split_on_dots(text)) {
        if (part.empty()) return invalid("empty " + std::string(what) + " identifier");
        if (!std::all_of(part.begin(), part.end(), is_identifier_character)) {
            return invalid("invalid character in " + std::string(what) + " identifier");
        }
        // "0" on its own and "0a" are accepted. Only all-digit parts longer than one character and
        // starting with 0 fail.
        if (kind == IdentifierKind::PreRelease && part.size() > 1 && part[0] == '0' &&
            all_digits(part)) {
            return invalid("leading zero in numeric pre-release identifier");
        }
        identifiers.emplace_back(part);
    }
    return identifiers;
}

// Section 11.4.1: numeric identifiers compare numerically. Without leading
// zeros the longer one is the larger, which holds for any length.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
    // Relies on parsed identifiers having no leading zeros. "10" against "9" is decided by size (2
    // > 1); equal sizes compare digit characters, so "12" < "19".
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    // all_digits is true for an empty text, but parsed identifiers are never empty.
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) return compare_numeric(a, b);
    // 11.4.3: numeric identifiers have lower precedence than alphanumeric ones.
    if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    // 11.4.2: alphanumeric identifiers compare lexically in ASCII order.
    return a.compare(b) <=> 0;
}

std::string join_on_dots(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined.push_back('.');
        joined += parts[i];
    }
    return joined;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
    SemVer version;

    // Build metadata follows the first "+"; a pre-release part follows the
    // first "-" before it (identifiers may themselves hold hyphens).
    const auto plus = text.find('+');
    // A trailing "+" leaves one empty identifier, which parse_identifiers rejects.
    if (plus != std::string_view::npos) {
        auto build = parse_identifiers(text.substr(plus + 1), IdentifierKind::Build);
        if (!build.ok()) return build.error();
        version.build = std::move(build).value();
        text = text.substr(0, plus);
    }
    // Only the text before "+" is searched, so a hyphen in build metadata such as "1.0.0+build-7"
    // stays out of the pre-release. The first hyphen splits, so "1.0.0-rc-1" has the single
    // identifier "rc-1".
    const auto hyphen = text.find('-');
    if (hyphen != std::string_view::npos) {
        auto pre_release = parse_identifiers(text.substr(hyphen + 1), IdentifierKind::PreRelease);
        if (!pre_release.ok()) return pre_release.error();
        version.pre_release = std::move(pre_release).value();
        text = text.substr(0, hyphen);
    }

    const auto core = split_on_dots(text);
    if (core.size() != 3) return invalid("expected major.minor.patch");
    auto major = parse_number(core[0], "major");
    if (!major.ok()) return major.error();
    auto minor = parse_number(core[1], "minor");
    if (!minor.ok()) return minor.error();
    auto patch = parse_number(core[2], "patch");
    if (!patch.ok()) return patch.error();
    // The fields are set only after all three numbers parse.
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::strong_ordering precedence(const SemVer& a, const SemVer& b) {
    // 11.2: major, minor and patch compare numerically, in that order.
    if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0) {
        return c;
    }
    // 11.3: a pre-release version has lower precedence than the normal one.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // When either side has no pre-release, empty() decides it: true against false is greater,
        // so 1.0.0 > 1.0.0-alpha, and two normal versions come out equal.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    // 11.4: identifier by identifier; 11.4.4: a larger set wins when all
    // preceding identifiers are equal.
    const std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const auto c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    }
    // All shared identifiers are equal here, so the longer list wins: 1.0.0-alpha < 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const SemVer& version) {
    std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch);
    // Numbers print in decimal without leading zeros, and identifiers are joined back with dots. A
    // parsed version therefore parses again to an equal value.
    if (!version.pre_release.empty()) text += "-" + join_on_dots(version.pre_release);
    if (!version.build.empty()) text += "+" + join_on_dots(version.build);
    return text;
}

}  // namespace host

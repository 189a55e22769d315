#pragma once

// Semantic Versioning 2.0.0 (https://semver.org/spec/v2.0.0.html).

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace host {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;
    std::vector<std::string> build;

    // Equality of every field, build metadata included; precedence() is the
    // ordering that ignores it.
    friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Accepts exactly the standard's grammar for a valid semantic version:
// no leading zeros in the three numbers or in numeric pre-release
// identifiers, non-empty identifiers of [0-9A-Za-z-], and numbers that fit
// in 64 bits.
[[nodiscard]] Result<SemVer> parse_semver(std::string_view text);

// Precedence as section 11 of the standard defines it; build metadata
// does not take part.
[[nodiscard]] std::strong_ordering precedence(const SemVer& a, const SemVer& b);

[[nodiscard]] std::string to_string(const SemVer& version);

}  // namespace host

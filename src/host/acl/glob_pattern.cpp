/*
 * Matches a whole label against a glob of "*", "?" and literal bytes. compile rejects text that is
 * not UTF-8, as well as "[", "]" and "\"; it keeps the text and notes whether it holds a wildcard.
 * matches compares for exact equality when there is no wildcard. Otherwise it walks pattern and
 * label together, with "?" taking one UTF-8 character and literals compared byte by byte, and
 * backtracks to the last "*" on a mismatch.
 */
#include "host/acl/glob_pattern.h"

#include <algorithm>

#include "host/base/utf8.h"

namespace host::acl {

namespace {

// Labels are not checked for UTF-8; a stray byte counts as one character.
std::size_t character_length(std::string_view text, std::size_t pos) {
    // A lead byte from 0xF0 to 0xF7 gives 4 bytes, 0xE0 to 0xEF gives 3, 0xC0 to 0xDF gives 2, and
    // anything else, including a continuation byte, gives 1. The length is clamped to the bytes
    // left, so a cut-off sequence ends at the label's end.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    if (lead >= 0xF0 && lead < 0xF8) length = 4;
    else if (lead >= 0xE0 && lead < 0xF0) length = 3;
    else if (lead >= 0xC0 && lead < 0xE0) length = 2;
    return std::min(length, text.size() - pos);
}

}  // namespace

Result<GlobPattern> GlobPattern::compile(std::string_view text) {
    const auto failure = [&](const std::string& reason) {
        return make_error("invalid glob pattern \"" + std::string(text) + "\": " + reason);
    };
    if (!utf8::is_valid(text)) return failure("not valid UTF-8");
    if (text.find_first_of("[]\\") != std::string_view::npos) {
        return failure("character classes and escapes are not supported");
    }
    GlobPattern pattern;
    pattern.text_ = std::string(text);
    pattern.has_wildcards_ = text.find_first_of("*?") != std::string_view::npos;
    return pattern;
}

bool GlobPattern::matches(std::string_view label) const {
    if (!has_wildcards_) return label == text_;
    // Two-pointer matching: on a mismatch, let the last "*" take one more
    // character and retry from there.
    const std::string_view pattern = text_;
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t star = std::string_view::npos;
    std::size_t star_label = 0;
    while (s < label.size()) {
        if (p < pattern.size() && pattern[p] == '?') {
            s += character_length(label, s);
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_label = s;
        } else if (p < pattern.size() && pattern[p] == label[s]) {
            ++p;
            ++s;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            star_label += character_length(label, star_label);
            s = star_label;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace host::acl

/*
 * Recognizes "." and ".." path segments, including percent-encoded dots in any case. It also tests
 * two-character Windows drive letters: a letter followed by ':' or '|', with the normalized form
 * requiring ':'. The prefix test accepts only a drive letter that is the whole input or is
 * followed by a slash, backslash, '?' or '#'.
 */
#include "host/url/path_segment.h"

#include "host/url/ascii.h"

namespace host::url {
namespace {

// Only the first argument is case-folded, so the second must already be lowercase.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii::to_lower(a[i]) != lower[i]) return false;
    }
    return true;
}

}  // namespace

bool is_single_dot_segment(std::string_view segment) {
    return segment == "." || equals_ignoring_case(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
    return segment == ".." || equals_ignoring_case(segment, ".%2e") ||
           equals_ignoring_case(segment, "%2e.") || equals_ignoring_case(segment, "%2e%2e");
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && ascii::is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    const char third = s[2];
    // "C:/x" passes but "C:x" does not.
    return third == '/' || third == '\\' || third == '?' || third == '#';
}

}  // namespace host::url

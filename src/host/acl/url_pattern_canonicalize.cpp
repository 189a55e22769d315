#include "host/acl/url_pattern_canonicalize.h"

#include <vector>

#include "host/url/host_parser.h"
#include "host/url/path_segment.h"
#include "host/url/percent_encode.h"
#include "host/url/url.h"

namespace host::acl::urlpattern {

// The pieces go through the URL Standard's parser states as they would act
// on the dummy URL "https://dummy.invalid/" with a state override; the URL
// module offers no such override, so the states are followed here on top
// of its percent-encode sets, host parser and segment tests.

namespace {

std::string percent_encoded(std::string_view value, url::EncodeSet set) {
    std::string out;
    url::percent_encode(value, set, out);
    return out;
}

// The basic URL parser's first step for every input.
std::string without_tab_or_newline(std::string_view value) {
    std::string out;
    for (const char c : value) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

bool is_ascii_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The path start and path states for a special URL with a state override.
std::string serialize_special_path(std::string_view input) {
    std::vector<std::string> path;
    std::string buffer;
    // The first code point is the "/" that the path start state consumes.
    for (std::size_t pointer = 1; pointer <= input.size(); ++pointer) {
        const bool eof = pointer == input.size();
        const char c = eof ? '\0' : input[pointer];
        const bool separator = !eof && (c == '/' || c == '\\');
        if (!eof && !separator) {
            url::percent_encode_byte(static_cast<unsigned char>(c), url::EncodeSet::kPath, buffer);
            continue;
        }
        if (url::is_double_dot_segment(buffer)) {
            if (!path.empty()) path.pop_back();
            if (!separator) path.emplace_back();
        } else if (url::is_single_dot_segment(buffer)) {
            if (!separator) path.emplace_back();
        } else {
            path.push_back(buffer);
        }
        buffer.clear();
    }
    std::string serialized;
    for (const std::string& segment : path) serialized += "/" + segment;
    return serialized;
}

}  // namespace

Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    auto parsed = url::parse(std::string(value) + "://dummy.invalid/");
    if (!parsed) return make_error("invalid protocol \"" + std::string(value) + "\"");
    return parsed->scheme();
}

Result<std::string> canonicalize_username(std::string_view value) {
    return percent_encoded(value, url::EncodeSet::kUserinfo);
}

Result<std::string> canonicalize_password(std::string_view value) {
    return percent_encoded(value, url::EncodeSet::kUserinfo);
}

Result<std::string> canonicalize_hostname(std::string_view value) {
    if (value.empty()) return std::string();
    const auto invalid = [&] { return make_error("invalid hostname \"" + std::string(value) + "\""); };
    // The hostname state: a ":" outside brackets fails under this override,
    // and "/", "?", "#" or "\" end the host.
    std::string buffer;
    bool inside_brackets = false;
    for (const char c : without_tab_or_newline(value)) {
        if (c == ':' && !inside_brackets) return invalid();
        if (c == '/' || c == '?' || c == '#' || c == '\\') break;
        if (c == '[') inside_brackets = true;
        if (c == ']') inside_brackets = false;
        buffer += c;
    }
    if (buffer.empty()) return invalid();
    auto host = url::parse_host(buffer, url::HostKind::kSpecial);
    if (!host) return invalid();
    return std::move(host.value());
}

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string result;
    for (const char c : value) {
        if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
            return make_error("invalid IPv6 hostname \"" + std::string(value) + "\"");
        }
        result += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    return result;
}

Result<std::string> canonicalize_port(std::string_view value) {
    if (value.empty()) return std::string();
    // The port state stops at the first non-digit under an override; with no
    // digit before it, the override fails.
    const std::string input = without_tab_or_newline(value);
    unsigned long port = 0;
    std::size_t digits = 0;
    while (digits < input.size() && input[digits] >= '0' && input[digits] <= '9') {
        port = port * 10 + static_cast<unsigned long>(input[digits] - '0');
        if (port > 65535) return make_error("port out of range \"" + std::string(value) + "\"");
        ++digits;
    }
    if (digits == 0) return make_error("invalid port \"" + std::string(value) + "\"");
    // The dummy URL's scheme is https, whose default port the parser drops.
    if (port == 443) return std::string();
    return std::to_string(port);
}

Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // A piece that does not begin the path gets a stand-in first segment,
    // so that the parser neither adds a slash nor folds a leading dot.
    const bool leading_slash = value.front() == '/';
    const std::string modified_value =
        (leading_slash ? std::string() : std::string("/-")) + without_tab_or_newline(value);
    std::string result = serialize_special_path(modified_value);
    if (!leading_slash) result = result.size() > 2 ? result.substr(2) : std::string();
    return result;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // The opaque path state: "?" and "#" end the path, and a space before
    // either is encoded so that it cannot be trimmed.
    const std::string input = without_tab_or_newline(value);
    std::string path;
    for (std::size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (c == '?' || c == '#') break;
        if (c == ' ') {
            const bool before_query_or_fragment =
                i + 1 < input.size() && (input[i + 1] == '?' || input[i + 1] == '#');
            path += before_query_or_fragment ? "%20" : " ";
            continue;
        }
        url::percent_encode_byte(static_cast<unsigned char>(c), url::EncodeSet::kC0Control, path);
    }
    return path;
}

Result<std::string> canonicalize_search(std::string_view value) {
    return percent_encoded(without_tab_or_newline(value), url::EncodeSet::kSpecialQuery);
}

Result<std::string> canonicalize_hash(std::string_view value) {
    return percent_encoded(without_tab_or_newline(value), url::EncodeSet::kFragment);
}

}  // namespace host::acl::urlpattern

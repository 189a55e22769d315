// Reads one JSON object per line, {"input": ..., "base": ...} with "base"
// optional, and prints per line the parsed URL's attributes or
// {"failure": "<text>"}. Used to run the URL parser against conformance data.

#include <cstddef>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/url/url.h"

namespace {

using Json = nlohmann::ordered_json;

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of a "\uXXXX" escape at `pos`, or none.
std::optional<unsigned> escape_at(std::string_view line, std::size_t pos) {
    if (pos + 6 > line.size() || line[pos] != '\\' || line[pos + 1] != 'u') return std::nullopt;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        if (!is_hex(line[i])) return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(std::string(line.substr(pos + 2, 4)), nullptr, 16));
}

// JSON text may escape lone surrogates, which the JSON reader refuses. A
// JavaScript string turned into a USVString has U+FFFD in their place, so
// the escapes are rewritten to that before reading.
std::string replace_lone_surrogates(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\') {
            out += line[i];
            continue;
        }
        const std::optional<unsigned> unit = escape_at(line, i);
        if (!unit) {
            // Some other escape: copy it whole so that "\\u" stays literal.
            out += line[i];
            if (i + 1 < line.size()) out += line[++i];
            continue;
        }
        const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
        const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
        const std::optional<unsigned> next = escape_at(line, i + 6);
        if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
            out.append(line.substr(i, 12));
            i += 11;
        } else if (high || low) {
            out += "\\uFFFD";
            i += 5;
        } else {
            out.append(line.substr(i, 6));
            i += 5;
        }
    }
    return out;
}

Json describe(const host::url::Url& url) {
    return Json{{"href", url.href()},         {"protocol", url.protocol()},
                {"username", url.username()}, {"password", url.password()},
                {"host", url.host()},         {"hostname", url.hostname()},
                {"port", url.port()},         {"pathname", url.pathname()},
                {"search", url.search()},     {"hash", url.hash()},
                {"origin", url.origin()}};
}

Json run_case(const Json& request) {
    const std::string input = request.at("input").get<std::string>();
    std::optional<host::url::Url> base;
    if (request.contains("base") && !request.at("base").is_null()) {
        auto parsed_base = host::url::parse(request.at("base").get<std::string>());
        if (!parsed_base) return Json{{"failure", parsed_base.error().message}};
        base = std::move(parsed_base.value());
    }
    auto url = host::url::parse(input, base ? &*base : nullptr);
    if (!url) return Json{{"failure", url.error().message}};
    return describe(*url);
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty()) continue;
        const Json request = Json::parse(replace_lone_surrogates(line), nullptr, false);
        if (request.is_discarded() || !request.is_object() || !request.contains("input") ||
            !request.at("input").is_string() ||
            (request.contains("base") && !request.at("base").is_string() &&
             !request.at("base").is_null())) {
            std::cout << Json{{"error", "bad request line"}}.dump() << '\n';
            continue;
        }
        std::cout << run_case(request).dump() << '\n';
    }
    return 0;
}

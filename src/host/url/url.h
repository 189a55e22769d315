#pragma once

// WHATWG URL parsing (https://url.spec.whatwg.org/): the basic URL parser,
// the serializer, the API getters and the application/x-www-form-urlencoded
// serializer. Getter names follow the standard's URL API attributes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/base/result.h"

namespace host::url {

class Url {
public:
    // The API attributes (URL Standard, "API"), each already serialized.
    [[nodiscard]] std::string href() const;
    [[nodiscard]] std::string origin() const;  // "null" for an opaque origin
    [[nodiscard]] std::string protocol() const;  // scheme followed by ":"
    [[nodiscard]] const std::string& username() const { return username_; }
    [[nodiscard]] const std::string& password() const { return password_; }
    [[nodiscard]] std::string host() const;      // hostname, then ":" and port when there is one
    [[nodiscard]] std::string hostname() const;  // "" when the host is null
    [[nodiscard]] std::string port() const;      // "" when the port is null
    [[nodiscard]] std::string pathname() const;
    [[nodiscard]] std::string search() const;  // "" or "?" followed by the query
    [[nodiscard]] std::string hash() const;    // "" or "#" followed by the fragment

    // The URL record's own fields.
    [[nodiscard]] const std::string& scheme() const { return scheme_; }
    [[nodiscard]] bool is_special() const;
    [[nodiscard]] bool has_host() const { return host_.has_value(); }
    [[nodiscard]] std::optional<std::uint16_t> port_number() const { return port_; }
    [[nodiscard]] bool has_opaque_path() const { return opaque_path_.has_value(); }
    [[nodiscard]] const std::optional<std::string>& query() const { return query_; }
    [[nodiscard]] const std::optional<std::string>& fragment() const { return fragment_; }

    // The API setters of the same names: each reruns the parser on the
    // given text with the matching state override, as the standard says.
    void set_pathname(std::string_view value);
    void set_search(std::string_view value);  // "" removes the query
    void set_hash(std::string_view value);    // "" removes the fragment

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;  // serialized host
    std::optional<std::uint16_t> port_;
    std::vector<std::string> path_;           // path segments, when not opaque
    std::optional<std::string> opaque_path_;  // set for URLs with an opaque path
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parses `input` against `base` (none for an absolute URL). A failure is one
// of: "empty host", "invalid international domain name", "invalid port
// number", "invalid IPv4 address", "invalid IPv6 address", "invalid domain
// character", "relative URL without a base", "URLs more than 4 GB are not
// supported".
[[nodiscard]] Result<Url> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded serializer, for query pairs in order.
[[nodiscard]] std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace host::url

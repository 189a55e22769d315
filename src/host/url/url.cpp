// The URL API's getters and setters and the entry point of the parser.

#include "host/url/url.h"

#include "host/url/parser.h"
#include "host/url/scheme.h"

namespace host::url {

// Hands the work to the parser; `base` may be null for an absolute input.
Result<Url> parse(std::string_view input, const Url* base) { return Parser::parse(input, base); }

bool Url::is_special() const { return is_special_scheme(scheme_); }

std::string Url::protocol() const { return scheme_ + ":"; }

// A null host gives "" even when a port is set; host "a.test" with port 8080 gives "a.test:8080".
std::string Url::host() const {
    if (!host_) return std::string();
    if (!port_) return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const { return host_.value_or(std::string()); }

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::search() const {
    if (!query_ || query_->empty()) return std::string();
    return "?" + *query_;
}

std::string Url::hash() const {
    if (!fragment_ || fragment_->empty()) return std::string();
    return "#" + *fragment_;
}

// URLs with an opaque path ignore this; the old segments are cleared so the path states build the
// new path from nothing.
void Url::set_pathname(std::string_view value) {
    if (opaque_path_) return;
    path_.clear();
    Parser::parse_with_override(*this, value, State::kPathStart);
}

void Url::set_search(std::string_view value) {
    if (value.empty()) {
        query_.reset();
        return;
    }
    if (value.front() == '?') value.remove_prefix(1);
    // Set to empty before the override run, which appends the encoded query to it; only one
    // leading "?" is dropped.
    query_ = std::string();
    Parser::parse_with_override(*this, value, State::kQuery);
}

void Url::set_hash(std::string_view value) {
    if (value.empty()) {
        fragment_.reset();
        return;
    }
    if (value.front() == '#') value.remove_prefix(1);
    fragment_ = std::string();
    Parser::parse_with_override(*this, value, State::kFragment);
}

}  // namespace host::url

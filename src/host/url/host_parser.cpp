/*
 * Turns a URL host into its serialized form. Bracketed input goes to the IPv6 parser, opaque hosts
 * are checked and percent-encoded, and special hosts are percent-decoded, converted to ASCII by
 * the domain parser, then reparsed as IPv4 when the last label looks numeric. Each failure is
 * reported with one of the parser's failure texts.
 */
#include "host/url/host_parser.h"

#include <cstdint>
#include <optional>
#include <utility>

#include "host/base/utf8.h"
#include "host/url/ascii.h"
#include "host/url/failure.h"
#include "host/url/idna.h"
#include "host/url/ipv4.h"
#include "host/url/ipv6.h"
#include "host/url/percent_encode.h"

namespace host::url {
namespace {

// Tested on single bytes, so the bytes of non-ASCII UTF-8 characters never match.
constexpr bool is_forbidden_host_code_point(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

constexpr bool is_forbidden_domain_code_point(unsigned char c) {
    // A domain may also not hold C0 controls, '%' or DEL once decoded.
    return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

template <class Predicate>
bool contains(std::string_view s, Predicate predicate) {
    for (char c : s) {
        if (predicate(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

// The opaque-host parser.
Result<std::string> parse_opaque_host(std::string_view input) {
    // '%' is allowed here, so an opaque host keeps its existing escapes while the C0 control set
    // encodes controls and bytes above '~'.
    if (contains(input, is_forbidden_host_code_point)) {
        return failure::make(failure::kInvalidDomainCharacter);
    }
    std::string output;
    output.reserve(input.size());
    percent_encode(input, EncodeSet::kC0Control, output);
    return output;
}

// The domain parser with beStrict false. Its strict run only reports
// validation errors, so it is left out.
Result<std::string> parse_domain(std::string_view domain) {
    std::string result;
    if (ascii::is_ascii(domain)) {
        // ASCII input is lowercased whatever ToASCII says, for web compatibility.
        result.reserve(domain.size());
        for (char c : domain) result += ascii::to_lower(c);
    } else {
        std::optional<std::string> converted = unicode_to_ascii(domain);
        if (!converted) return failure::make(failure::kInvalidDomainName);
        result = std::move(*converted);
    }
    // ToASCII can map a whole name to nothing, e.g. a lone soft hyphen U+00AD, which would
    // otherwise give an empty host.
    if (result.empty()) return failure::make(failure::kInvalidDomainName);
    // Checked after decoding and conversion, because percent-decoding can produce such bytes, e.g.
    // "a%2Fb" becomes "a/b", and ToASCII here does not apply the STD3 rules.
    if (contains(result, is_forbidden_domain_code_point)) {
        return failure::make(failure::kInvalidDomainCharacter);
    }
    return result;
}

}  // namespace

Result<std::string> parse_host(std::string_view input, HostKind kind) {
    // 1. A bracketed host is an IPv6 address.
    if (!input.empty() && input.front() == '[') {
        // A lone "[" has size 1 and fails here, before the substring length size minus 2 could
        // wrap around.
        if (input.size() < 2 || input.back() != ']') return failure::make(failure::kInvalidIpv6);
        const std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return failure::make(failure::kInvalidIpv6);
        return "[" + serialize_ipv6(*address) + "]";
    }
    // 2. If isOpaque is true, then return the result of opaque-host parsing input.
    if (kind == HostKind::kOpaque) return parse_opaque_host(input);

    // 5. UTF-8 decode without BOM the percent-decoding of input.
    const std::string decoded = percent_decode(input);
    std::string storage;
    const std::string_view domain = utf8::to_scalar_values(decoded, storage);

    Result<std::string> ascii_domain = parse_domain(domain);
    if (!ascii_domain) return ascii_domain;
    if (ends_in_a_number(*ascii_domain)) {
        const std::optional<std::uint32_t> address = parse_ipv4(*ascii_domain);
        if (!address) return failure::make(failure::kInvalidIpv4);
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace host::url

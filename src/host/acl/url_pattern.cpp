/*
 * Compiles a constructor string into one matcher per URL component and tests URLs against all of
 * them. create parses the string, strips the separators left on the values, turns absent
 * components into "*", and drops a special scheme's default port. It compiles the protocol first,
 * because whether that pattern matches a special scheme picks the pathname canonicalizer and
 * options. matches checks the scheme and then each later component in order, stops at the first
 * miss, and skips the getter of any matcher that accepts everything. Copies of a UrlPattern share
 * one immutable Compiled through a shared_ptr.
 */
#include "host/acl/url_pattern.h"

#include "host/acl/component_matcher.h"
#include "host/acl/constructor_string_parser.h"
#include "host/acl/special_schemes.h"
#include "host/acl/url_pattern_canonicalize.h"
#include "host/base/utf8.h"

namespace host::acl {

using namespace urlpattern;

struct UrlPattern::Compiled {
    ComponentMatcher protocol;
    ComponentMatcher username;
    ComponentMatcher password;
    ComponentMatcher hostname;
    ComponentMatcher port;
    ComponentMatcher pathname;
    ComponentMatcher search;
    ComponentMatcher hash;
};

namespace {

// Hostname patterns use "." and special pathnames use "/" in both option slots; every other
// component uses empty ones.
const Options default_options{"", ""};
const Options hostname_options{".", ""};
const Options pathname_options{"/", "/"};

// "process a URLPatternInit" for the type "pattern" and no base URL: only
// the separators that the constructor string left on the values go.
UrlPatternInit process_url_pattern_init(UrlPatternInit init) {
    // For example, "https:" becomes "https", "?q=1" becomes "q=1" and "#top" becomes "top". Only
    // one leading or trailing separator is removed.
    if (init.protocol && init.protocol->ends_with(':')) init.protocol->pop_back();
    if (init.search && init.search->starts_with('?')) init.search->erase(0, 1);
    if (init.hash && init.hash->starts_with('#')) init.hash->erase(0, 1);
    return init;
}

// Accepts "[" first, or "[" after a group "{" or an escape "\". For example, "[::1]" and "{[::1]}"
// are true, and "a[" and "[" are false.
bool hostname_pattern_is_an_ipv6_address(std::string_view input) {
    if (input.size() < 2) return false;
    return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

// The standard's "create" for a constructor string without a base URL.
Result<UrlPattern::Compiled> create(std::string_view input) {
    auto init = parse_constructor_string(input);
    if (!init) return init.error();
    if (!init->protocol) return make_error("a relative pattern needs a base URL");
    UrlPatternInit processed = process_url_pattern_init(std::move(init.value()));
    for (std::optional<std::string>* component :
         {&processed.protocol, &processed.username, &processed.password, &processed.hostname,
          &processed.port, &processed.pathname, &processed.search, &processed.hash}) {
        // An absent component becomes the full wildcard, whose matcher reports matches_everything.
        if (!*component) *component = "*";
    }
    if (const SpecialScheme* special = find_special_scheme(*processed.protocol)) {
        // The raw pattern texts are compared. "https" with port "443" becomes port "", the empty
        // pattern, but an upper-case "HTTPS" finds no entry here.
        if (special->default_port && *processed.port == *special->default_port) processed.port = "";
    }

    UrlPattern::Compiled compiled;
    auto protocol = compile_component(*processed.protocol, canonicalize_protocol, default_options);
    if (!protocol) return protocol.error();
    compiled.protocol = std::move(protocol.value());
    // Special schemes have hierarchical paths; the others opaque ones.
    const bool special = protocol_component_matches_a_special_scheme(compiled.protocol);

    // Holds references into compiled and processed, both of which outlive the loop below.
    struct Component {
        ComponentMatcher& target;
        const std::string& pattern;
        EncodingCallback callback;
        const Options& options;
    };
    const Component components[] = {
        {compiled.username, *processed.username, canonicalize_username, default_options},
        {compiled.password, *processed.password, canonicalize_password, default_options},
        {compiled.hostname, *processed.hostname,
         hostname_pattern_is_an_ipv6_address(*processed.hostname) ? canonicalize_ipv6_hostname
                                                                  : canonicalize_hostname,
         hostname_options},
        {compiled.port, *processed.port, canonicalize_port, default_options},
        {compiled.pathname, *processed.pathname,
         special ? canonicalize_pathname : canonicalize_opaque_pathname,
         special ? pathname_options : default_options},
        {compiled.search, *processed.search, canonicalize_search, default_options},
        {compiled.hash, *processed.hash, canonicalize_hash, default_options},
    };
    // Components compile in the listed order, and the first failure is returned.
    for (const Component& component : components) {
        auto matcher = compile_component(component.pattern, component.callback, component.options);
        if (!matcher) return matcher.error();
        component.target = std::move(matcher.value());
    }
    return compiled;
}

// Fetches a component only when its matcher needs to look at it, since the
// URL's getters build their strings.
template <class Getter>
bool component_matches(const ComponentMatcher& matcher, Getter get) {
    // The || skips the getter when the matcher accepts any input.
    return matcher.matches_everything() || matcher.matches(get());
}

}  // namespace

// UTF-8 is checked before parsing, and every failure message is prefixed with the source text.
Result<UrlPattern> UrlPattern::compile(std::string_view source) {
    const auto failure = [&](const std::string& reason) {
        return make_error("invalid URL pattern \"" + std::string(source) + "\": " + reason);
    };
    if (!utf8::is_valid(source)) return failure("not valid UTF-8");
    auto compiled = create(source);
    if (!compiled) return failure(compiled.error().message);
    UrlPattern pattern;
    pattern.source_ = std::string(source);
    pattern.compiled_ = std::make_shared<const Compiled>(std::move(compiled.value()));
    return pattern;
}

// The protocol is always matched directly. An absent query or fragment is compared as the empty
// string, so a URL with no "?" and one with an empty query match the same search patterns.
bool UrlPattern::matches(const url::Url& url) const {
    const Compiled& c = *compiled_;
    const auto optional_text = [](const std::optional<std::string>& value) {
        return value ? std::string_view(*value) : std::string_view();
    };
    return c.protocol.matches(url.scheme()) &&
           component_matches(c.username, [&] { return url.username(); }) &&
           component_matches(c.password, [&] { return url.password(); }) &&
           component_matches(c.hostname, [&] { return url.hostname(); }) &&
           component_matches(c.port, [&] { return url.port(); }) &&
           component_matches(c.pathname, [&] { return url.pathname(); }) &&
           component_matches(c.search, [&] { return optional_text(url.query()); }) &&
           component_matches(c.hash, [&] { return optional_text(url.fragment()); });
}

}  // namespace host::acl

#pragma once

// A URL pattern (https://urlpattern.spec.whatwg.org/) compiled from its
// constructor string, without a base URL; copies share the compiled form.

#include <memory>
#include <string>
#include <string_view>

#include "host/base/result.h"
#include "host/url/url.h"

namespace host::acl {

class UrlPattern {
public:
    // Fails with a message naming the source for a relative pattern, bad
    // syntax, a piece that does not canonicalize, or a regexp group.
    [[nodiscard]] static Result<UrlPattern> compile(std::string_view source);

    [[nodiscard]] bool matches(const url::Url& url) const;
    [[nodiscard]] const std::string& source() const { return source_; }

    struct Compiled;

private:
    std::string source_;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace host::acl

#pragma once

// A glob over a whole label, case-sensitive: "*" any run of characters, "?"
// one character, everything else itself.

#include <string>
#include <string_view>

#include "host/base/result.h"

namespace host::acl {

class GlobPattern {
public:
    // Fails on text that is not UTF-8 and on the glob syntax not offered
    // here ("[...]" classes, "\" escapes), rather than matching it literally.
    [[nodiscard]] static Result<GlobPattern> compile(std::string_view text);
    [[nodiscard]] bool matches(std::string_view label) const;
    [[nodiscard]] const std::string& text() const { return text_; }

private:
    std::string text_;
    bool has_wildcards_ = false;
};

}  // namespace host::acl

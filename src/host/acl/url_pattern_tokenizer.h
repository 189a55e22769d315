#pragma once

// The URL Pattern Standard's tokenizer ("Tokenizing"). Token indices are byte
// offsets into the input, which must be valid UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace host::acl::urlpattern {

enum class TokenType {
    open,
    close,
    regexp,
    name,
    character,
    escaped_character,
    other_modifier,
    asterisk,
    end,
    invalid_character,
};

struct Token {
    TokenType type = TokenType::invalid_character;
    std::size_t index = 0;
    std::string value;
};

// "strict" fails on the first tokenizing error; "lenient" turns it into an
// invalid-character token, as the constructor-string parser needs.
enum class TokenizePolicy { strict, lenient };

[[nodiscard]] Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// "is a valid name code point": ECMAScript IdentifierStart / IdentifierPart.
[[nodiscard]] bool is_valid_name_code_point(char32_t code_point, bool first);

}  // namespace host::acl::urlpattern

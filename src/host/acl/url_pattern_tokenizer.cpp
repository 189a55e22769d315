/*
 * Splits a pattern string into tokens in one left-to-right pass, decoding one UTF-8 code point at
 * a time. index_ marks where the current token starts, and next_index_ is the byte after the last
 * decoded code point. add_token records a token at index_ and moves index_ to where the next token
 * begins. Names after ":" and regexps inside parentheses have their own scanning loops. A
 * malformed one either fails the whole call or, under the lenient policy, becomes an
 * invalid-character token. A successful run ends with an empty end token at the input's length.
 */
#include "host/acl/url_pattern_tokenizer.h"

#include <unicode/uchar.h>

#include "host/base/utf8.h"

namespace host::acl::urlpattern {

// "$" and "_" pass in any position. Other code points are checked with ICU against ID_Start when
// first and ID_Continue after.
bool is_valid_name_code_point(char32_t code_point, bool first) {
    if (code_point == U'$' || code_point == U'_') return true;
    const auto c = static_cast<UChar32>(code_point);
    if (first) return u_hasBinaryProperty(c, UCHAR_ID_START) != 0;
    // IdentifierPart adds ZWNJ and ZWJ to ID_Continue.
    return code_point == 0x200C || code_point == 0x200D ||
           u_hasBinaryProperty(c, UCHAR_ID_CONTINUE) != 0;
}

namespace {

// input_ is a view, so the tokenizer must not outlive the string it scans.
class Tokenizer {
public:
    Tokenizer(std::string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    Result<std::vector<Token>> run() {
        while (index_ < input_.size()) {
            // A default character token spans from index_ to next_index_, so it holds a whole
            // multi-byte code point.
            seek_and_get_next_code_point(index_);
            bool ok = true;
            switch (code_point_) {
                case U'*': add_token_with_default_position_and_length(TokenType::asterisk); break;
                case U'+':
                case U'?':
                    add_token_with_default_position_and_length(TokenType::other_modifier);
                    break;
                case U'\\': ok = escaped_character(); break;
                case U'{': add_token_with_default_position_and_length(TokenType::open); break;
                case U'}': add_token_with_default_position_and_length(TokenType::close); break;
                case U':': ok = name(); break;
                case U'(': ok = regexp(); break;
                default: add_token_with_default_position_and_length(TokenType::character); break;
            }
            // Scanners return false only under the strict policy, so lenient runs never stop here.
            if (!ok) {
                return make_error("invalid pattern syntax in \"" + std::string(input_) + "\"");
            }
        }
        add_token_with_default_length(TokenType::end, index_, index_);
        return std::move(tokens_);
    }

private:
    bool last_code_point_at(std::size_t position) const {
        // Callers ask only about positions that hold an ASCII code point.
        return position + 1 == input_.size();
    }

    // "\:" yields an escaped_character token ":" without the backslash, indexed at the backslash.
    // A trailing backslash is an error whose token covers the backslash alone.
    bool escaped_character() {
        if (last_code_point_at(index_)) return process_tokenizing_error(next_index_, index_);
        const std::size_t escaped_index = next_index_;
        get_next_code_point();
        add_token_with_default_length(TokenType::escaped_character, next_index_, escaped_index);
        return true;
    }

    // Takes the longest run of name code points after ":". ":id/" gives name "id" and leaves
    // index_ at "/". A colon followed by no valid code point is an error covering just the colon.
    bool name() {
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        while (name_position < input_.size()) {
            seek_and_get_next_code_point(name_position);
            if (!is_valid_name_code_point(code_point_, name_position == name_start)) break;
            name_position = next_index_;
        }
        if (name_position <= name_start) return process_tokenizing_error(name_start, index_);
        add_token_with_default_length(TokenType::name, name_position, name_start);
        return true;
    }

    // Scans from after "(" to the matching ")", counting nesting in depth. For "(\d+)" at offset
    // 0, the scan stops with regexp_position 5. The value length is then 5 - 1 - 1 = 3, giving
    // "\d+" without either parenthesis.
    bool regexp() {
        int depth = 1;
        std::size_t regexp_position = next_index_;
        const std::size_t regexp_start = regexp_position;
        bool error = false;
        while (regexp_position < input_.size()) {
            seek_and_get_next_code_point(regexp_position);
            // Non-ASCII is rejected anywhere in a regexp, and so is a leading "?".
            if (code_point_ > 0x7F || (regexp_position == regexp_start && code_point_ == U'?')) {
                error = true;
                break;
            }
            // A backslash and the ASCII code point after it are stepped over together, so an
            // escaped parenthesis never changes depth. Both stay in the value.
            if (code_point_ == U'\\') {
                if (last_code_point_at(regexp_position)) {
                    error = true;
                    break;
                }
                get_next_code_point();
                if (code_point_ > 0x7F) {
                    error = true;
                    break;
                }
                regexp_position = next_index_;
                continue;
            }
            if (code_point_ == U')') {
                --depth;
                if (depth == 0) {
                    regexp_position = next_index_;
                    break;
                }
            } else if (code_point_ == U'(') {
                ++depth;
                if (last_code_point_at(regexp_position)) {
                    error = true;
                    break;
                }
                // Only non-capturing groups "(?" may nest.
                const std::size_t temporary_position = next_index_;
                get_next_code_point();
                if (code_point_ != U'?') {
                    error = true;
                    break;
                }
                // Rewinds so that the "?" just checked is read again as ordinary regexp text.
                next_index_ = temporary_position;
            }
            regexp_position = next_index_;
        }
        // Fails on an unclosed group (depth above zero at the end of input) or an empty "()". The
        // error token covers only "(", so lenient runs resume at the regexp's first character.
        if (error || depth != 0 || regexp_position - regexp_start - 1 == 0) {
            return process_tokenizing_error(regexp_start, index_);
        }
        add_token(TokenType::regexp, regexp_position, regexp_start,
                  regexp_position - regexp_start - 1);
        return true;
    }

    // Each caller first keeps next_index_ inside the input, either by its loop bound or by
    // last_code_point_at.
    void get_next_code_point() {
        const utf8::Decoded decoded = utf8::decode(input_, next_index_);
        code_point_ = decoded.code_point;
        next_index_ += decoded.length;
    }

    void seek_and_get_next_code_point(std::size_t index) {
        next_index_ = index;
        get_next_code_point();
    }

    // Token.index is index_, the construct's start. value_position and value_length pick its text,
    // which can skip a leading ":", "(" or backslash.
    void add_token(TokenType type, std::size_t next_position, std::size_t value_position,
                   std::size_t value_length) {
        tokens_.push_back(
            Token{type, index_, std::string(input_.substr(value_position, value_length))});
        index_ = next_position;
    }

    void add_token_with_default_length(TokenType type, std::size_t next_position,
                                       std::size_t value_position) {
        add_token(type, next_position, value_position, next_position - value_position);
    }

    void add_token_with_default_position_and_length(TokenType type) {
        add_token_with_default_length(type, next_index_, index_);
    }

    // Returns false when the policy makes the error fatal to tokenizing.
    bool process_tokenizing_error(std::size_t next_position, std::size_t value_position) {
        if (policy_ == TokenizePolicy::strict) return false;
        // The invalid token spans value_position up to next_position, and tokenizing resumes at
        // next_position.
        add_token_with_default_length(TokenType::invalid_character, next_position, value_position);
        return true;
    }

    std::string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0;
    std::size_t next_index_ = 0;
    char32_t code_point_ = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

}  // namespace host::acl::urlpattern

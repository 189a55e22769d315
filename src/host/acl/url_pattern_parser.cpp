/*
 * Turns one component's pattern string into its part list. parse_pattern_string tokenizes
 * strictly, and PatternParser then walks the tokens once with index_ as its only cursor. Runs of
 * plain and escaped characters collect in pending_fixed_value_. They are flushed through the
 * encoding callback as one fixed-text part before any group part is added, and before the end.
 * Group prefixes and suffixes go through the same callback. A callback failure, a stray token or a
 * repeated group name stops parsing with an error.
 */
#include "host/acl/url_pattern_parser.h"

#include "host/acl/url_pattern_tokenizer.h"

namespace host::acl::urlpattern {

namespace {

// A bare "*" stands for this regexp text. An explicit "(.*)" equals it, so it also becomes a
// full-wildcard part.
constexpr std::string_view full_wildcard_regexp_value = ".*";

// Backslash-escapes each regexp syntax character, "/" included, byte by byte.
std::string escape_regexp_string(std::string_view input) {
    std::string result;
    for (const char c : input) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) result += '\\';
        result += c;
    }
    return result;
}

// input_ and options_ refer to the caller's arguments, so the parser must not outlive the call to
// parse_pattern_string that creates and runs it.
class PatternParser {
public:
    PatternParser(std::string_view input, std::vector<Token> tokens, const Options& options,
                  EncodingCallback callback)
        : input_(input),
          tokens_(std::move(tokens)),
          options_(options),
          encoding_callback_(callback),
          segment_wildcard_regexp_(generate_segment_wildcard_regexp(options)) {}

    Result<std::vector<Part>> run() {
        // The loop ends only once the end token, which the tokenizer appends last, is consumed.
        while (index_ < tokens_.size()) {
            // <prefix char><name><regexp><modifier>, any of them possibly absent.
            const Token* char_token = try_consume_token(TokenType::character);
            const Token* name_token = try_consume_token(TokenType::name);
            const Token* regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
            // A name or regexp makes a part. The character before it becomes the part's prefix
            // only if it equals the prefix code point. With prefix "/", "/:id" gives part id with
            // prefix "/", while "a:id" flushes fixed text "a" and gives id with no prefix.
            if (name_token != nullptr || regexp_or_wildcard_token != nullptr) {
                std::string prefix = char_token != nullptr ? char_token->value : std::string();
                if (!prefix.empty() && prefix != options_.prefix_code_point) {
                    pending_fixed_value_ += prefix;
                    prefix.clear();
                }
                // Flushing first keeps the part list in input order.
                if (auto added = maybe_add_part_from_the_pending_fixed_value(); !added) return added.error();
                const Token* modifier_token = try_consume_modifier_token();
                if (auto added = add_part(prefix, name_token, regexp_or_wildcard_token, "",
                                          modifier_token);
                    !added) {
                    return added.error();
                }
                continue;
            }
            // With no part to build, a lone or escaped character only extends the pending fixed
            // text.
            const Token* fixed_token = char_token;
            if (fixed_token == nullptr) fixed_token = try_consume_token(TokenType::escaped_character);
            if (fixed_token != nullptr) {
                pending_fixed_value_ += fixed_token->value;
                continue;
            }
            // <open><char prefix><name><regexp><char suffix><close><modifier>.
            if (try_consume_token(TokenType::open) != nullptr) {
                // In a braced group, text before the name or regexp is the prefix and text after
                // it is the suffix. "{/:id.json}" gives prefix "/", name id and suffix ".json".
                const std::string prefix = consume_text();
                name_token = try_consume_token(TokenType::name);
                regexp_or_wildcard_token = try_consume_regexp_or_wildcard_token(name_token);
                const std::string suffix = consume_text();
                // The group must close right after its suffix. A nested "{" or the end fails here.
                if (try_consume_token(TokenType::close) == nullptr) return unexpected_token();
                const Token* modifier_token = try_consume_modifier_token();
                if (auto added = add_part(prefix, name_token, regexp_or_wildcard_token, suffix,
                                          modifier_token);
                    !added) {
                    return added.error();
                }
                continue;
            }
            // Reached only when no rule above matched, so a stray "}", "?" or "+" fails at the end
            // check.
            if (auto added = maybe_add_part_from_the_pending_fixed_value(); !added) return added.error();
            if (try_consume_token(TokenType::end) == nullptr) return unexpected_token();
        }
        return std::move(part_list_);
    }

private:
    // Reports the token at the cursor, the one no rule could take.
    Error unexpected_token() const {
        const Token& token = tokens_[index_];
        const std::string quoted_input = "\"" + std::string(input_) + "\"";
        if (token.type == TokenType::end) return make_error("unexpected end of " + quoted_input);
        return make_error("unexpected \"" + token.value + "\" in " + quoted_input);
    }

    // Moves the cursor only on a type match. The returned pointer stays valid because tokens_ is
    // not changed after construction.
    const Token* try_consume_token(TokenType type) {
        const Token& next_token = tokens_[index_];
        if (next_token.type != type) return nullptr;
        ++index_;
        return &next_token;
    }

    const Token* try_consume_modifier_token() {
        if (const Token* token = try_consume_token(TokenType::other_modifier)) return token;
        return try_consume_token(TokenType::asterisk);
    }

    // "*" is a wildcard only when no name precedes it. In ":id*" it is left to be read as the
    // zero-or-more modifier.
    const Token* try_consume_regexp_or_wildcard_token(const Token* name_token) {
        const Token* token = try_consume_token(TokenType::regexp);
        if (name_token == nullptr && token == nullptr) token = try_consume_token(TokenType::asterisk);
        return token;
    }

    // Escaped characters contribute only the character after the backslash.
    std::string consume_text() {
        std::string result;
        while (true) {
            const Token* token = try_consume_token(TokenType::character);
            if (token == nullptr) token = try_consume_token(TokenType::escaped_character);
            if (token == nullptr) break;
            result += token->value;
        }
        return result;
    }

    // The pending text is cleared only after encoding succeeds.
    Result<void> maybe_add_part_from_the_pending_fixed_value() {
        if (pending_fixed_value_.empty()) return {};
        auto encoded_value = encoding_callback_(pending_fixed_value_);
        if (!encoded_value) return encoded_value.error();
        pending_fixed_value_.clear();
        part_list_.push_back(Part{PartType::fixed_text, std::move(encoded_value.value()),
                                  Modifier::none, "", "", ""});
        return {};
    }

    Result<void> add_part(const std::string& prefix, const Token* name_token,
                          const Token* regexp_or_wildcard_token, const std::string& suffix,
                          const Token* modifier_token) {
        Modifier modifier = Modifier::none;
        if (modifier_token != nullptr) {
            if (modifier_token->value == "?") modifier = Modifier::optional;
            else if (modifier_token->value == "*") modifier = Modifier::zero_or_more;
            else if (modifier_token->value == "+") modifier = Modifier::one_or_more;
        }
        // Only the braced-group branch reaches this state. Its suffix is empty here because
        // consume_text already took all of the group's text.
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr &&
            modifier == Modifier::none) {
            // A "{foo}" grouping: plain text that joins its neighbours.
            pending_fixed_value_ += prefix;
            return {};
        }
        if (auto added = maybe_add_part_from_the_pending_fixed_value(); !added) return added;
        // A modifier with no name or regexp makes the group's text one fixed-text part carrying
        // that modifier. An empty "{}?" adds nothing.
        if (name_token == nullptr && regexp_or_wildcard_token == nullptr) {
            // A "{foo}?" grouping: the modifier keeps it a part of its own.
            if (prefix.empty()) return {};
            auto encoded_value = encoding_callback_(prefix);
            if (!encoded_value) return encoded_value.error();
            part_list_.push_back(
                Part{PartType::fixed_text, std::move(encoded_value.value()), modifier, "", "", ""});
            return {};
        }
        // A name alone stands for the segment wildcard, and "*" stands for ".*".
        std::string regexp_value;
        if (regexp_or_wildcard_token == nullptr) regexp_value = segment_wildcard_regexp_;
        else if (regexp_or_wildcard_token->type == TokenType::asterisk)
            regexp_value = full_wildcard_regexp_value;
        else regexp_value = regexp_or_wildcard_token->value;

        // Classification compares text, so an explicit regexp equal to either wildcard is stored
        // as that wildcard type with an empty value.
        PartType type = PartType::regexp;
        if (regexp_value == segment_wildcard_regexp_) {
            type = PartType::segment_wildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp_value) {
            type = PartType::full_wildcard;
            regexp_value.clear();
        }

        std::string name;
        if (name_token != nullptr) {
            name = name_token->value;
        } else {
            name = std::to_string(next_numeric_name_);
            ++next_numeric_name_;
        }
        // Fixed-text parts have empty names, and no group name is empty, so only group names can
        // collide.
        for (const Part& part : part_list_) {
            if (part.name == name) return make_error("duplicate group name \"" + name + "\"");
        }
        // Prefix and suffix are encoded even when empty, and either failure rejects the whole
        // pattern.
        auto encoded_prefix = encoding_callback_(prefix);
        if (!encoded_prefix) return encoded_prefix.error();
        auto encoded_suffix = encoding_callback_(suffix);
        if (!encoded_suffix) return encoded_suffix.error();
        part_list_.push_back(Part{type, std::move(regexp_value), modifier, std::move(name),
                                  std::move(encoded_prefix.value()),
                                  std::move(encoded_suffix.value())});
        return {};
    }

    std::string_view input_;
    std::vector<Token> tokens_;
    const Options& options_;
    EncodingCallback encoding_callback_;
    std::string segment_wildcard_regexp_;
    std::vector<Part> part_list_;
    std::string pending_fixed_value_;
    std::size_t index_ = 0;
    unsigned next_numeric_name_ = 0;
};

}  // namespace

// Lazily matches one or more characters other than the delimiter. For delimiter "/" the result is
// "[^\/]+?".
std::string generate_segment_wildcard_regexp(const Options& options) {
    return "[^" + escape_regexp_string(options.delimiter_code_point) + "]+?";
}

// Strict tokenizing means malformed syntax fails here, and no invalid-character token reaches the
// parser.
Result<std::vector<Part>> parse_pattern_string(std::string_view input, const Options& options,
                                               EncodingCallback encoding_callback) {
    auto tokens = tokenize(input, TokenizePolicy::strict);
    if (!tokens) return tokens.error();
    return PatternParser(input, std::move(tokens.value()), options, encoding_callback).run();
}

}  // namespace host::acl::urlpattern

/*
 * Splits a whole-URL pattern string into one pattern string per URL component. The input is
 * tokenized leniently, and then a state machine walks the tokens. Each state watches for the
 * separator that ends its component, and change_state cuts the input text between component_start_
 * and the current token into the field of the component being left. rewind goes back to the
 * component's first token so that a newly chosen state rescans it; init does this once it finds
 * the protocol's ":", and authority does it once it knows whether credentials are present. Tokens
 * inside "{ ... }" never end a component. The protocol text is compiled during the parse, because
 * a special scheme implies an authority even without "//".
 */
#include "host/acl/constructor_string_parser.h"

#include <vector>

#include "host/acl/component_matcher.h"
#include "host/acl/url_pattern_canonicalize.h"
#include "host/acl/url_pattern_tokenizer.h"

namespace host::acl::urlpattern {

namespace {

// The states follow the order of a URL's components. init and authority only scan ahead and then
// rewind, and done ends the walk; none of these three owns a field in the result.
enum class State {
    init,
    protocol,
    authority,
    username,
    password,
    hostname,
    port,
    pathname,
    search,
    hash,
    done,
};

// Holds a view of the input, which must outlive the parser, and owns the token list; run is meant
// to be called once.
class ConstructorStringParser {
public:
    ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
        : input_(input), token_list_(std::move(tokens)) {}

    // Each pass first sets token_increment_ to 1, and change_state or rewind sets it to 0. After a
    // state change the index moves only by that change's skip, and after a rewind the same token
    // is examined again under the new state.
    Result<UrlPatternInit> run() {
        while (token_index_ < token_list_.size()) {
            token_increment_ = 1;
            // At the end token while still in init, no protocol ":" was found. For example, with
            // "/foo?bar" the rewind goes back to token 0, whose "/" starts the pathname.
            if (token_list_[token_index_].type == TokenType::end) {
                if (state_ == State::init) {
                    // No protocol terminator: a relative pattern, which
                    // starts with whichever component its first token opens.
                    rewind();
                    // hash and search skip their one prefix token; pathname skips nothing, so its
                    // leading "/" stays in the pathname text.
                    if (is_a_hash_prefix()) change_state(State::hash, 1);
                    else if (is_a_search_prefix()) change_state(State::search, 1);
                    else change_state(State::pathname, 0);
                    token_index_ += token_increment_;
                    continue;
                }
                // The rewind goes back to the authority's first token with increment 0, so that
                // the same text is rescanned as a hostname and then split at ":" for the port.
                if (state_ == State::authority) {
                    // No "@" was found, so there are no credentials.
                    rewind_and_set_state(State::hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                // Moving to done flushes the current component up to the end token. Components
                // after it stay absent.
                change_state(State::done, 0);
                break;
            }
            // Component boundaries inside "{ ... }" do not count.
            if (is_a_group_open()) {
                // The open token itself is never passed to step.
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            // Inside a group, every token is skipped except a close token, which lowers the depth
            // and then goes through step like any other token.
            if (group_depth_ > 0) {
                if (is_a_group_close()) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            // step fails only when the protocol text does not compile.
            if (auto stepped = step(); !stepped) return stepped.error();
            token_index_ += token_increment_;
        }
        // A hostname without a port stands for the default port only.
        if (result_.hostname && !result_.port) result_.port = "";
        return std::move(result_);
    }

private:
    // Each case looks only at the current token, or at the two tokens after it. A change_state
    // call flushes the text gathered so far, and a rewind call leaves it to the state being
    // entered.
    Result<void> step() {
        switch (state_) {
            case State::init:
                // On ":", the parser rewinds to token 0 so that the protocol state cuts everything
                // before the ":".
                if (is_a_protocol_suffix()) rewind_and_set_state(State::protocol);
                break;
            case State::protocol:
                // At the ":", "//" leads to the authority with skip 3, which drops ":" and both
                // slashes. A special scheme without slashes still leads to the authority, with
                // skip 1. For example, "mailto:x" goes to pathname with skip 1, so its pathname is
                // "x".
                if (is_a_protocol_suffix()) {
                    if (auto computed = compute_protocol_matches_a_special_scheme_flag(); !computed) {
                        return computed;
                    }
                    State next_state = State::pathname;
                    std::size_t skip = 1;
                    if (next_is_authority_slashes()) {
                        next_state = State::authority;
                        skip = 3;
                    } else if (protocol_matches_a_special_scheme_flag_) {
                        next_state = State::authority;
                    }
                    change_state(next_state, skip);
                }
                break;
            case State::authority:
                // An "@" means credentials are present, so the parser rewinds and username rescans
                // from the authority's first token. A "/", "?" or "#" before any "@" means there
                // are none.
                if (is_an_identity_terminator()) {
                    rewind_and_set_state(State::username);
                } else if (is_a_pathname_start() || is_a_search_prefix() || is_a_hash_prefix()) {
                    rewind_and_set_state(State::hostname);
                }
                break;
            case State::username:
                // ":" starts a password, and "@" ends the credentials and skips straight to the
                // hostname.
                if (is_a_password_prefix()) change_state(State::password, 1);
                else if (is_an_identity_terminator()) change_state(State::hostname, 1);
                break;
            case State::password:
                if (is_an_identity_terminator()) change_state(State::hostname, 1);
                break;
            case State::hostname:
                // The bracket count keeps a ":" inside an IPv6 literal such as "[::1]" from being
                // read as the port prefix.
                if (is_an_ipv6_open()) ++hostname_ipv6_bracket_depth_;
                else if (is_an_ipv6_close()) --hostname_ipv6_bracket_depth_;
                else if (is_a_port_prefix() && hostname_ipv6_bracket_depth_ == 0)
                    change_state(State::port, 1);
                else if (is_a_pathname_start()) change_state(State::pathname, 0);
                else if (is_a_search_prefix()) change_state(State::search, 1);
                else if (is_a_hash_prefix()) change_state(State::hash, 1);
                break;
            case State::port:
                if (is_a_pathname_start()) change_state(State::pathname, 0);
                else if (is_a_search_prefix()) change_state(State::search, 1);
                else if (is_a_hash_prefix()) change_state(State::hash, 1);
                break;
            case State::pathname:
                if (is_a_search_prefix()) change_state(State::search, 1);
                else if (is_a_hash_prefix()) change_state(State::hash, 1);
                break;
            case State::search:
                if (is_a_hash_prefix()) change_state(State::hash, 1);
                break;
            case State::hash:
            case State::done: break;
        }
        return {};
    }

    // Returns the result field for each state that owns text, and null for init, authority and
    // done, so change_state stores nothing when leaving them.
    std::optional<std::string>* component_of(State state) {
        switch (state) {
            case State::protocol: return &result_.protocol;
            case State::username: return &result_.username;
            case State::password: return &result_.password;
            case State::hostname: return &result_.hostname;
            case State::port: return &result_.port;
            case State::pathname: return &result_.pathname;
            case State::search: return &result_.search;
            case State::hash: return &result_.hash;
            case State::init:
            case State::authority:
            case State::done: break;
        }
        return nullptr;
    }

    static bool is_one_of(State state, std::initializer_list<State> states) {
        for (const State s : states) {
            if (s == state) return true;
        }
        return false;
    }

    // The order of steps matters. First the current component is flushed, using the index before
    // the skip. Then the components that were skipped get their defaults. Finally the index moves
    // past the skipped tokens, where the next component starts. For example, in pathname at the
    // "?" token, the pathname text ends just before "?", the index moves to the next token, and
    // search starts there.
    void change_state(State new_state, std::size_t skip) {
        if (std::optional<std::string>* component = component_of(state_)) {
            *component = make_a_component_string();
        }
        if (state_ != State::init && new_state != State::done) {
            // Components that the text skipped over are empty, except for a
            // special scheme's pathname, which is at least "/".
            if (is_one_of(state_, {State::protocol, State::authority, State::username,
                                   State::password}) &&
                is_one_of(new_state, {State::port, State::pathname, State::search, State::hash}) &&
                !result_.hostname) {
                result_.hostname = "";
            }
            if (is_one_of(state_, {State::protocol, State::authority, State::username,
                                   State::password, State::hostname, State::port}) &&
                is_one_of(new_state, {State::search, State::hash}) && !result_.pathname) {
                result_.pathname = protocol_matches_a_special_scheme_flag_ ? "/" : "";
            }
            if (is_one_of(state_, {State::protocol, State::authority, State::username,
                                   State::password, State::hostname, State::port,
                                   State::pathname}) &&
                new_state == State::hash && !result_.search) {
                result_.search = "";
            }
        }
        state_ = new_state;
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    // Returns to the current component's first token without flushing anything; the caller picks
    // the state that rescans it.
    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }

    void rewind_and_set_state(State state) {
        rewind();
        state_ = state;
    }

    // Lookahead past the end, such as token_index_ + 2 in next_is_authority_slashes, reads the
    // last token instead; back() needs a non-empty list.
    const Token& get_a_safe_token(std::size_t index) const {
        if (index < token_list_.size()) return token_list_[index];
        return token_list_.back();
    }

    // Only plain, escaped or invalid character tokens count. A ":" that opens a named group, or a
    // "*", therefore never acts as a separator.
    bool is_a_non_special_pattern_char(std::size_t index, std::string_view value) const {
        const Token& token = get_a_safe_token(index);
        if (token.value != value) return false;
        return token.type == TokenType::character || token.type == TokenType::escaped_character ||
               token.type == TokenType::invalid_character;
    }

    bool is_a_protocol_suffix() const { return is_a_non_special_pattern_char(token_index_, ":"); }

    bool next_is_authority_slashes() const {
        return is_a_non_special_pattern_char(token_index_ + 1, "/") &&
               is_a_non_special_pattern_char(token_index_ + 2, "/");
    }

    bool is_an_identity_terminator() const { return is_a_non_special_pattern_char(token_index_, "@"); }
    bool is_a_password_prefix() const { return is_a_non_special_pattern_char(token_index_, ":"); }
    bool is_a_port_prefix() const { return is_a_non_special_pattern_char(token_index_, ":"); }
    bool is_a_pathname_start() const { return is_a_non_special_pattern_char(token_index_, "/"); }
    bool is_a_hash_prefix() const { return is_a_non_special_pattern_char(token_index_, "#"); }
    bool is_an_ipv6_open() const { return is_a_non_special_pattern_char(token_index_, "["); }
    bool is_an_ipv6_close() const { return is_a_non_special_pattern_char(token_index_, "]"); }

    // A "?" character token always starts the search. A "?" token of another type is treated as a
    // modifier when it follows a name, a regexp, a group close or an asterisk, as in "/:id?".
    // Otherwise, as in "/a?b" where the previous token is a plain character, it still starts the
    // search.
    bool is_a_search_prefix() const {
        if (is_a_non_special_pattern_char(token_index_, "?")) return true;
        if (token_list_[token_index_].value != "?") return false;
        // A "?" right after a group is that group's modifier.
        if (token_index_ == 0) return true;
        const TokenType previous = get_a_safe_token(token_index_ - 1).type;
        return previous != TokenType::name && previous != TokenType::regexp &&
               previous != TokenType::close && previous != TokenType::asterisk;
    }

    bool is_a_group_open() const { return token_list_[token_index_].type == TokenType::open; }
    bool is_a_group_close() const { return token_list_[token_index_].type == TokenType::close; }

    // Takes the input text from the first token's offset up to the current token's offset,
    // excluding the separator itself. For example, with "https:" and the current token ":" at
    // offset 5, the result is "https". The start uses get_a_safe_token because a skip can move
    // component_start_ past the last token.
    std::string make_a_component_string() const {
        const std::size_t start = get_a_safe_token(component_start_).index;
        const std::size_t end = token_list_[token_index_].index;
        return std::string(input_.substr(start, end - start));
    }

    // The protocol text is compiled with default options, and the flag is set when that pattern
    // matches one of the special schemes. A compile error here is the only error that run returns.
    Result<void> compute_protocol_matches_a_special_scheme_flag() {
        auto protocol_component =
            compile_component(make_a_component_string(), canonicalize_protocol, Options{});
        if (!protocol_component) return protocol_component.error();
        if (protocol_component_matches_a_special_scheme(protocol_component.value())) {
            protocol_matches_a_special_scheme_flag_ = true;
        }
        return {};
    }

    std::string_view input_;
    std::vector<Token> token_list_;
    UrlPatternInit result_;
    // Index of the current component's first token, set after each skip.
    std::size_t component_start_ = 0;
    std::size_t token_index_ = 0;
    std::size_t token_increment_ = 1;
    int group_depth_ = 0;
    int hostname_ipv6_bracket_depth_ = 0;
    bool protocol_matches_a_special_scheme_flag_ = false;
    State state_ = State::init;
};

}  // namespace

// Tokenizes leniently, returns any tokenizer error as it is, and otherwise runs one parser over
// the tokens.
Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
    auto tokens = tokenize(input, TokenizePolicy::lenient);
    if (!tokens) return tokens.error();
    return ConstructorStringParser(input, std::move(tokens.value())).run();
}

}  // namespace host::acl::urlpattern

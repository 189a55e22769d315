#pragma once

// The basic URL parser (URL Standard, "URL parsing"): a state machine over
// the UTF-8 bytes of the input. Every code point that the states test is
// ASCII, so walking bytes gives the same result as walking code points.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "host/url/url.h"

namespace host::url {

enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
};

class Parser {
public:
    // The basic URL parser without url and state override.
    [[nodiscard]] static Result<Url> parse(std::string_view input, const Url* base);

    // The basic URL parser with `url` and a state override, as the setters
    // use it; the overrides handled are path start, query and fragment.
    static void parse_with_override(Url& url, std::string_view input, State state_override);

private:
    enum class Flow { kContinue, kReturn, kFailure };

    Parser(Url& url, std::string_view input, const Url* base, std::optional<State> state_override);

    Flow run();
    [[nodiscard]] int c() const;
    [[nodiscard]] bool remaining_starts_with(char ch) const;
    void set_scheme(std::string scheme);
    [[nodiscard]] bool is_special_delimiter(int ch) const;
    Flow fail(std::string_view text);

    Flow scheme_start_state();
    Flow scheme_state();
    Flow no_scheme_state();
    Flow special_relative_or_authority_state();
    Flow path_or_authority_state();
    Flow relative_state();
    Flow relative_slash_state();
    Flow special_authority_slashes_state();
    Flow special_authority_ignore_slashes_state();
    Flow authority_state();
    Flow host_state();
    Flow port_state();
    Flow file_state();
    Flow file_slash_state();
    Flow file_host_state();
    Flow path_start_state();
    Flow path_state();
    Flow opaque_path_state();
    Flow query_state();
    Flow fragment_state();

    void shorten_path();
    void copy_authority_from_base();

    Url& url_;
    std::string_view input_;
    const Url* base_;
    std::optional<State> state_override_;
    State state_;
    std::string buffer_;
    bool at_sign_seen_ = false;
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
    bool special_ = false;
    std::ptrdiff_t pointer_ = 0;
    std::string failure_;
};

}  // namespace host::url

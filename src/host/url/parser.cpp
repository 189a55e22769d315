/*
 * Runs the URL parsing state machine over an input string and writes into a Url's fields directly.
 * parse checks the input size, converts the input with to_scalar_values, trims C0 controls and
 * spaces, drops tabs and newlines, and runs a fresh Parser from scheme start. parse_with_override
 * runs from a given state over an existing Url. run calls one state method per byte. Each state
 * reads c() at pointer_, appends to buffer_ or to a Url field, and sets state_. A state that wants
 * another state to reread the current byte decrements pointer_ before run increments it. The
 * pointer steps one past the end, so the last state also sees kEof, and that is where pending
 * buffers are flushed.
 */
#include "host/url/parser.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "host/base/utf8.h"
#include "host/url/ascii.h"
#include "host/url/failure.h"
#include "host/url/host_parser.h"
#include "host/url/path_segment.h"
#include "host/url/percent_encode.h"
#include "host/url/scheme.h"

namespace host::url {
namespace {

constexpr int kEof = -1;

// Covers every byte up to 0x20, which is the C0 controls and space. The unsigned cast keeps
// non-ASCII bytes, at 0x80 and above, out of this set.
constexpr bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
constexpr bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Only the two ends are trimmed; the same bytes inside the input stay.
std::string_view trim_c0_control_or_space(std::string_view input) {
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    return input;
}

// Removes all ASCII tab or newline, copying only when there is one.
std::string_view remove_tab_and_newline(std::string_view input, std::string& storage) {
    // Scans up to the first tab or newline. If there is none, the input view is returned without
    // copying.
    std::size_t i = 0;
    while (i < input.size() && !is_tab_or_newline(input[i])) ++i;
    if (i == input.size()) return input;
    storage.assign(input.substr(0, i));
    for (; i < input.size(); ++i) {
        if (!is_tab_or_newline(input[i])) storage += input[i];
    }
    // The returned view points into storage, so storage must outlive every use of the result.
    return storage;
}

}  // namespace

Result<Url> Parser::parse(std::string_view input, const Url* base) {
    // The length is checked against the uint32 maximum before any other work.
    if (input.size() > std::numeric_limits<std::uint32_t>::max()) {
        return failure::make(failure::kOverflow);
    }
    std::string scalar_storage;
    std::string stripped_storage;
    // Each step may return a view into its own storage string. Both strings live until this
    // function returns, which outlives parser.run.
    input = utf8::to_scalar_values(input, scalar_storage);
    input = remove_tab_and_newline(trim_c0_control_or_space(input), stripped_storage);

    Url url;
    Parser parser(url, input, base, std::nullopt);
    // On failure the partly filled Url is dropped and only the failure text is kept.
    if (parser.run() == Flow::kFailure) return failure::make(parser.failure_);
    return url;
}

void Parser::parse_with_override(Url& url, std::string_view input, State state_override) {
    std::string scalar_storage;
    std::string stripped_storage;
    // Unlike parse, there is no trimming here, so leading and trailing spaces reach the override
    // state.
    input = remove_tab_and_newline(utf8::to_scalar_values(input, scalar_storage), stripped_storage);
    Parser parser(url, input, nullptr, state_override);
    // The path start, query and fragment states cannot fail.
    static_cast<void>(parser.run());
}

Parser::Parser(Url& url, std::string_view input, const Url* base,
               std::optional<State> state_override)
    : url_(url),
      input_(input),
      base_(base),
      state_override_(state_override),
      state_(state_override.value_or(State::kSchemeStart)),
      special_(is_special_scheme(url.scheme_)) {}

int Parser::c() const {
    // Gives kEof outside the input, including the position one past the end.
    if (pointer_ < 0 || static_cast<std::size_t>(pointer_) >= input_.size()) return kEof;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]);
}

bool Parser::remaining_starts_with(char ch) const {
    const auto next = static_cast<std::size_t>(pointer_ + 1);
    return next < input_.size() && input_[next] == ch;
}

// The scheme is assigned only through here, so special_ always matches it.
void Parser::set_scheme(std::string scheme) {
    url_.scheme_ = std::move(scheme);
    special_ = is_special_scheme(url_.scheme_);
}

// The code points that end an authority, a host or a port.
bool Parser::is_special_delimiter(int ch) const {
    return ch == kEof || ch == '/' || ch == '?' || ch == '#' || (special_ && ch == '\\');
}

Parser::Flow Parser::fail(std::string_view text) {
    failure_ = text;
    return Flow::kFailure;
}

// Every state method here returns kContinue or a failure, so the loop ends on a failure or after
// the state that ran at the end-of-input position.
Parser::Flow Parser::run() {
    const auto size = static_cast<std::ptrdiff_t>(input_.size());
    while (true) {
        Flow flow = Flow::kContinue;
        switch (state_) {
            case State::kSchemeStart: flow = scheme_start_state(); break;
            case State::kScheme: flow = scheme_state(); break;
            case State::kNoScheme: flow = no_scheme_state(); break;
            case State::kSpecialRelativeOrAuthority: flow = special_relative_or_authority_state(); break;
            case State::kPathOrAuthority: flow = path_or_authority_state(); break;
            case State::kRelative: flow = relative_state(); break;
            case State::kRelativeSlash: flow = relative_slash_state(); break;
            case State::kSpecialAuthoritySlashes: flow = special_authority_slashes_state(); break;
            case State::kSpecialAuthorityIgnoreSlashes: flow = special_authority_ignore_slashes_state(); break;
            case State::kAuthority: flow = authority_state(); break;
            case State::kHost: flow = host_state(); break;
            case State::kPort: flow = port_state(); break;
            case State::kFile: flow = file_state(); break;
            case State::kFileSlash: flow = file_slash_state(); break;
            case State::kFileHost: flow = file_host_state(); break;
            case State::kPathStart: flow = path_start_state(); break;
            case State::kPath: flow = path_state(); break;
            case State::kOpaquePath: flow = opaque_path_state(); break;
            case State::kQuery: flow = query_state(); break;
            case State::kFragment: flow = fragment_state(); break;
        }
        if (flow != Flow::kContinue) return flow;
        // A state that rewinds at kEof sends the loop back to the last byte. The next state then
        // gets its own turn at kEof.
        if (pointer_ >= size) return Flow::kReturn;
        ++pointer_;
    }
}

Parser::Flow Parser::scheme_start_state() {
    // Only the setters give a state override, and none of them starts here.
    if (ascii::is_alpha(c())) {
        // Letters are lowercased, so "HTTP:" gives the scheme "http".
        buffer_ += ascii::to_lower(static_cast<char>(c()));
        state_ = State::kScheme;
    } else {
        state_ = State::kNoScheme;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::scheme_state() {
    const int ch = c();
    if (ascii::is_alphanumeric(ch) || ch == '+' || ch == '-' || ch == '.') {
        buffer_ += ascii::to_lower(static_cast<char>(ch));
    } else if (ch == ':') {
        // The moved-from buffer is left in an unspecified state, so it is cleared before reuse.
        set_scheme(std::move(buffer_));
        buffer_.clear();
        if (url_.scheme_ == "file") {
            state_ = State::kFile;
        } else if (special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state_ = State::kSpecialRelativeOrAuthority;
        } else if (special_) {
            state_ = State::kSpecialAuthoritySlashes;
        } else if (remaining_starts_with('/')) {
            state_ = State::kPathOrAuthority;
            ++pointer_;
        } else {
            // With no slash after the scheme, as in "mailto:a", the path starts empty and the
            // opaque path state appends to it.
            url_.opaque_path_ = std::string();
            state_ = State::kOpaquePath;
        }
    } else {
        // Start over from the first code point, as a URL without a scheme.
        buffer_.clear();
        state_ = State::kNoScheme;
        // With no valid scheme, as in "abc" or "ab/c", the buffer is dropped and -1 lets run's
        // increment restart at byte 0.
        pointer_ = -1;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::no_scheme_state() {
    // A relative input needs a base. Against a base with an opaque path, only an input starting
    // with '#' can resolve.
    if (base_ == nullptr || (base_->has_opaque_path() && c() != '#')) {
        return fail(failure::kRelativeWithoutBase);
    }
    if (base_->has_opaque_path()) {
        set_scheme(base_->scheme_);
        url_.opaque_path_ = base_->opaque_path_;
        url_.query_ = base_->query_;
        // The '#' itself is not copied; the fragment state starts at the next byte.
        url_.fragment_ = std::string();
        state_ = State::kFragment;
    } else {
        state_ = base_->scheme_ == "file" ? State::kFile : State::kRelative;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::special_relative_or_authority_state() {
    if (c() == '/' && remaining_starts_with('/')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        // Consumes the first slash of "//"; the ignore-slashes state takes the second.
        ++pointer_;
    } else {
        state_ = State::kRelative;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::path_or_authority_state() {
    if (c() == '/') {
        state_ = State::kAuthority;
    } else {
        state_ = State::kPath;
        --pointer_;
    }
    return Flow::kContinue;
}

void Parser::copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
}

Parser::Flow Parser::relative_state() {
    // The scheme is copied first, so the backslash test uses the base's scheme.
    set_scheme(base_->scheme_);
    const int ch = c();
    if (ch == '/' || (special_ && ch == '\\')) {
        state_ = State::kRelativeSlash;
        return Flow::kContinue;
    }
    // Everything but the fragment is copied, so an empty input gives the base without its
    // fragment.
    copy_authority_from_base();
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (ch == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
    } else if (ch == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
    } else if (ch != kEof) {
        url_.query_.reset();
        shorten_path();
        state_ = State::kPath;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::relative_slash_state() {
    const int ch = c();
    if (special_ && (ch == '/' || ch == '\\')) {
        state_ = State::kSpecialAuthorityIgnoreSlashes;
    } else if (ch == '/') {
        state_ = State::kAuthority;
    } else {
        // A single slash keeps the base's authority but not its path, so "/x" replaces the whole
        // path.
        copy_authority_from_base();
        state_ = State::kPath;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::special_authority_slashes_state() {
    // Both branches go to ignore-slashes. With "//" the first slash is consumed here; otherwise
    // the byte is rewound so ignore-slashes can test it.
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    if (c() == '/' && remaining_starts_with('/')) {
        ++pointer_;
    } else {
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::special_authority_ignore_slashes_state() {
    if (c() != '/' && c() != '\\') {
        state_ = State::kAuthority;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::authority_state() {
    const int ch = c();
    if (ch == '@') {
        if (at_sign_seen_) buffer_.insert(0, "%40");
        at_sign_seen_ = true;
        for (char code_point : buffer_) {
            // Only the first ':' splits username from password. Later colons are encoded into the
            // password, and the flag persists across a later '@'.
            if (code_point == ':' && !password_token_seen_) {
                password_token_seen_ = true;
                continue;
            }
            std::string& target = password_token_seen_ ? url_.password_ : url_.username_;
            percent_encode_byte(static_cast<unsigned char>(code_point), EncodeSet::kUserinfo,
                                target);
        }
        buffer_.clear();
    } else if (is_special_delimiter(ch)) {
        // A URL with credentials must have a host.
        if (at_sign_seen_ && buffer_.empty()) return fail(failure::kEmptyHost);
        pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
        buffer_.clear();
        state_ = State::kHost;
    } else {
        buffer_ += static_cast<char>(ch);
    }
    return Flow::kContinue;
}

Parser::Flow Parser::host_state() {
    const int ch = c();
    const HostKind kind = special_ ? HostKind::kSpecial : HostKind::kOpaque;
    // Colons inside brackets belong to the IPv6 text. In "[::1]:80" only the colon after ']'
    // starts the port.
    if (ch == ':' && !inside_brackets_) {
        if (buffer_.empty()) return fail(failure::kEmptyHost);
        Result<std::string> host = parse_host(buffer_, kind);
        if (!host) return fail(host.error().message);
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::kPort;
    } else if (is_special_delimiter(ch)) {
        // Rewinds so the path start state sees the delimiter.
        --pointer_;
        if (special_ && buffer_.empty()) return fail(failure::kEmptyHost);
        Result<std::string> host = parse_host(buffer_, kind);
        if (!host) return fail(host.error().message);
        url_.host_ = std::move(*host);
        buffer_.clear();
        state_ = State::kPathStart;
    } else {
        if (ch == '[') inside_brackets_ = true;
        if (ch == ']') inside_brackets_ = false;
        buffer_ += static_cast<char>(ch);
    }
    return Flow::kContinue;
}

Parser::Flow Parser::port_state() {
    const int ch = c();
    if (ascii::is_digit(ch)) {
        buffer_ += static_cast<char>(ch);
        return Flow::kContinue;
    }
    if (!is_special_delimiter(ch)) return fail(failure::kInvalidPort);
    if (!buffer_.empty()) {
        std::uint32_t port = 0;
        for (char digit : buffer_) {
            port = port * 10 + static_cast<std::uint32_t>(digit - '0');
            // Checked on every digit, so 65536, or a long digit run, fails before the uint32 can
            // overflow.
            if (port > std::numeric_limits<std::uint16_t>::max()) return fail(failure::kInvalidPort);
        }
        const auto number = static_cast<std::uint16_t>(port);
        if (number == default_port(url_.scheme_)) {
            url_.port_.reset();
        } else {
            url_.port_ = number;
        }
        buffer_.clear();
    }
    state_ = State::kPathStart;
    --pointer_;
    return Flow::kContinue;
}

Parser::Flow Parser::file_state() {
    set_scheme("file");
    // The host is an empty string before any branch, so every file URL built here has a host.
    url_.host_ = std::string();
    const int ch = c();
    if (ch == '/' || ch == '\\') {
        state_ = State::kFileSlash;
        return Flow::kContinue;
    }
    if (base_ == nullptr || base_->scheme_ != "file") {
        state_ = State::kPath;
        --pointer_;
        return Flow::kContinue;
    }
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (ch == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
    } else if (ch == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
    } else if (ch != kEof) {
        url_.query_.reset();
        if (!starts_with_windows_drive_letter(input_.substr(static_cast<std::size_t>(pointer_)))) {
            shorten_path();
        } else {
            url_.path_.clear();
        }
        state_ = State::kPath;
        --pointer_;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::file_slash_state() {
    const int ch = c();
    if (ch == '/' || ch == '\\') {
        state_ = State::kFileHost;
        return Flow::kContinue;
    }
    if (base_ != nullptr && base_->scheme_ == "file") {
        url_.host_ = base_->host_;
        const std::string_view rest = input_.substr(static_cast<std::size_t>(pointer_));
        if (!starts_with_windows_drive_letter(rest) && !base_->path_.empty() &&
            is_normalized_windows_drive_letter(base_->path_.front())) {
            url_.path_.push_back(base_->path_.front());
        }
    }
    state_ = State::kPath;
    --pointer_;
    return Flow::kContinue;
}

Parser::Flow Parser::file_host_state() {
    const int ch = c();
    // These delimiters do not depend on special_.
    if (!(ch == kEof || ch == '/' || ch == '\\' || ch == '?' || ch == '#')) {
        buffer_ += static_cast<char>(ch);
        return Flow::kContinue;
    }
    --pointer_;
    if (!state_override_ && is_windows_drive_letter(buffer_)) {
        // The buffer is kept: the path state takes it as the first segment.
        state_ = State::kPath;
    } else if (buffer_.empty()) {
        url_.host_ = std::string();
        state_ = State::kPathStart;
    } else {
        Result<std::string> host = parse_host(buffer_, HostKind::kSpecial);
        if (!host) return fail(host.error().message);
        // A host of "localhost" is stored as the empty host.
        url_.host_ = *host == "localhost" ? std::string() : std::move(*host);
        buffer_.clear();
        state_ = State::kPathStart;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::path_start_state() {
    const int ch = c();
    if (special_) {
        state_ = State::kPath;
        // Consumes a leading slash or backslash; otherwise the path state rereads the byte.
        if (ch != '/' && ch != '\\') --pointer_;
    } else if (!state_override_ && ch == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
    } else if (!state_override_ && ch == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
    } else if (ch != kEof) {
        state_ = State::kPath;
        if (ch != '/') --pointer_;
    } else if (state_override_ && !url_.host_) {
        url_.path_.emplace_back();
    }
    return Flow::kContinue;
}

Parser::Flow Parser::path_state() {
    const int ch = c();
    const bool slash = ch == '/' || (special_ && ch == '\\');
    // Bytes are encoded into the buffer until a segment ends. '?' and '#' end it only without an
    // override.
    if (!(ch == kEof || slash || (!state_override_ && (ch == '?' || ch == '#')))) {
        percent_encode_byte(static_cast<unsigned char>(ch), EncodeSet::kPath, buffer_);
        return Flow::kContinue;
    }
    if (is_double_dot_segment(buffer_)) {
        shorten_path();
        if (!slash) url_.path_.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
        if (!slash) url_.path_.emplace_back();
    } else {
        if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
            // The first segment of a file path is normalized: "C|" becomes "C:".
            buffer_[1] = ':';
        }
        url_.path_.push_back(buffer_);
    }
    buffer_.clear();
    if (ch == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
    } else if (ch == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
    }
    return Flow::kContinue;
}

Parser::Flow Parser::opaque_path_state() {
    const int ch = c();
    // Only scheme_state enters this state, and it sets opaque_path_ first, so the dereference has
    // a value.
    std::string& path = *url_.opaque_path_;
    if (ch == '?') {
        url_.query_ = std::string();
        state_ = State::kQuery;
    } else if (ch == '#') {
        url_.fragment_ = std::string();
        state_ = State::kFragment;
    } else if (ch == ' ') {
        // A space before a query or fragment is encoded so that it survives
        // a reparse of the serialization.
        if (remaining_starts_with('?') || remaining_starts_with('#')) {
            path += "%20";
        } else {
            path += ' ';
        }
    } else if (ch != kEof) {
        // Controls and non-ASCII bytes are encoded, each UTF-8 byte on its own.
        percent_encode_byte(static_cast<unsigned char>(ch), EncodeSet::kC0Control, path);
    }
    return Flow::kContinue;
}

Parser::Flow Parser::query_state() {
    // UTF-8 percent-encoding is stateless, so each code point is encoded as
    // it comes instead of through a buffer.
    const int ch = c();
    // '#' ends the query only without an override.
    if ((!state_override_ && ch == '#') || ch == kEof) {
        if (ch == '#') {
            url_.fragment_ = std::string();
            state_ = State::kFragment;
        }
    } else {
        // Every path into the query state sets query_ first, so the dereference has a value.
        percent_encode_byte(static_cast<unsigned char>(ch),
                            special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery, *url_.query_);
    }
    return Flow::kContinue;
}

Parser::Flow Parser::fragment_state() {
    const int ch = c();
    if (ch != kEof) {
        // Every path into the fragment state sets fragment_ first.
        percent_encode_byte(static_cast<unsigned char>(ch), EncodeSet::kFragment, *url_.fragment_);
    }
    return Flow::kContinue;
}

void Parser::shorten_path() {
    std::vector<std::string>& path = url_.path_;
    if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
        return;
    }
    if (!path.empty()) path.pop_back();
}

}  // namespace host::url

/*
 * Runs one blocking GET with libcurl and follows redirects by hand. run() performs each hop, and
 * curl's header, write and progress callbacks feed a Transfer that reads the head, buffers the
 * body and checks the deadlines. A callback stops curl by refusing, and records why in stop_, or
 * the next URL in redirect_. run() looks at these after curl_easy_perform returns, before curl's
 * own result code. Body bytes are joined in one reused buffer, which goes to the chunk handler
 * when it fills, on each progress tick and at the end.
 */
#include "host/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace host::http {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

// curl_global_init must not run twice or race; call_once lets concurrent get() calls share one
// initialisation.
void init_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string duration_text(std::chrono::milliseconds duration) {
    // 30000 ms prints as "30 s" and 1500 ms as "1500 ms", so whole seconds read naturally in
    // timeout messages.
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

bool is_followed_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // Header names compare case-insensitively; only ASCII letters are folded, and strings of
    // different lengths never match.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

std::string_view trim_header_value(std::string_view value) {
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = value.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A raw header line such as "  text/html\r\n" becomes "text/html"; a line of blanks only
    // becomes empty, which marks the end of a head.
    return value.substr(first, value.find_last_not_of(blanks) - first + 1);
}

// The location is set over the current URL, so a relative one such as /b keeps the current scheme
// and host, and spaces or stray characters are percent-encoded instead of failing.
Result<std::string> resolve_location(const std::string& base, const std::string& location) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(),
                     CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        return make_error("invalid redirect location: " + location);
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return make_error("invalid redirect location: " + location);
    }
    // curl allocates the text, so it is freed with curl_free once copied into the std::string.
    return std::string(std::unique_ptr<char, CurlStringDeleter>(text).get());
}

// One request with its redirects. curl is not told to follow redirects
// itself, so that the head of every intermediate response can be told apart
// from the final one, and its body is never read.
class Transfer {
public:
    // Options and both handlers are held by reference and must outlive the Transfer, which get()
    // ensures by using it within one call.
    Transfer(const Options& options, const HeadHandler& on_head, const ChunkHandler& on_chunk)
        : options_(options), on_head_(on_head), on_chunk_(on_chunk), buffer_(kMaxChunkSize) {}

    Result<void> run(std::string url) {
        init_curl_once();
        easy_.reset(curl_easy_init());
        if (!easy_) return make_error("failed to create an HTTP client");
        configure();
        // The deadline is set once, outside the loop, so every redirect hop draws on the same
        // budget for reaching the final head.
        head_deadline_ = Clock::now() + options_.head_timeout;
        for (;;) {
            current_url_ = std::move(url);
            // Per-hop state is cleared so a Location, redirect or curl error text from the
            // previous hop cannot leak into this one.
            location_.reset();
            redirect_.reset();
            error_text_[0] = '\0';
            curl_easy_setopt(easy_.get(), CURLOPT_URL, current_url_.c_str());
            // Each hop's connect timeout is whatever is left of the head budget, so a slow connect
            // on a later hop cannot outlast it.
            curl_easy_setopt(easy_.get(), CURLOPT_CONNECTTIMEOUT_MS, remaining_head_time_ms());
            const CURLcode code = curl_easy_perform(easy_.get());
            // A redirect is checked first: the header callback refused to stop this hop, so curl
            // reports a failure code that must be ignored here.
            if (redirect_) {
                ++redirects_;
                url = std::move(*redirect_);
                continue;
            }
            // A handler's or deadline's reason outranks curl's code, which would only say the
            // transfer was aborted by a callback.
            if (stop_) return *stop_;
            if (code != CURLE_OK) return curl_failure(code);
            if (!in_body_) return make_error("error sending request: the server sent no response head");
            // The last partial buffer is handed on here; a refusal from the chunk handler at this
            // point sets stop_.
            if (!flush()) return *stop_;
            return {};
        }
    }

private:
    void configure() {
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text_.data());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Direct connections only: the site's address is the one to reach.
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
        // curl's receive buffer matches ours, so one curl read never exceeds a chunk.
        curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kMaxChunkSize));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::header_callback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::write_callback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        // The progress callback runs every time curl waits on the socket,
        // at least once a second: the place to enforce our own deadlines.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progress_callback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    }

    long remaining_head_time_ms() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(head_deadline_ - Clock::now());
        // At least 1 ms, because a zero connect timeout would ask curl for its default instead of
        // an expired deadline.
        return std::max(1L, static_cast<long>(left.count()));
    }

    static size_t header_callback(char* data, size_t size, size_t count, void* self) {
        const size_t length = size * count;
        // Returning a count other than the length makes curl abort the transfer, which is how a
        // refusal stops it.
        return static_cast<Transfer*>(self)->on_header_line({data, length}) ? length : 0;
    }

    static size_t write_callback(char* data, size_t size, size_t count, void* self) {
        const size_t length = size * count;
        return static_cast<Transfer*>(self)->on_body_data({data, length}) ? length : 0;
    }

    static int progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        // A nonzero return aborts the transfer from curl's side.
        return static_cast<Transfer*>(self)->on_progress() ? 0 : 1;
    }

    bool on_header_line(std::string_view line) {
        // Trailers of a chunked body come through here too; they are not a head.
        if (in_body_) return true;
        if (line.starts_with("HTTP/")) {
            // Each status line starts a new response, including interim 1xx ones, so headers from
            // an earlier response in the same hop are forgotten.
            location_.reset();
            content_length_.reset();
            chunked_ = false;
            return true;
        }
        // The blank line that ends a head decides whether this hop redirects, continues or hands
        // the head to the caller.
        if (trim_header_value(line).empty()) return on_head_complete();
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return true;
        const auto name = line.substr(0, colon);
        const auto value = trim_header_value(line.substr(colon + 1));
        if (equals_ignoring_case(name, "Location")) {
            location_ = std::string(value);
        } else if (equals_ignoring_case(name, "Content-Length")) {
            std::uint64_t length = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            // Only a whole decimal number is kept; a value like "12abc" or an empty one leaves the
            // length unknown.
            if (error == std::errc() && end == value.data() + value.size()) content_length_ = length;
        } else if (equals_ignoring_case(name, "Transfer-Encoding")) {
            // Any Transfer-Encoding header is treated as chunked, whatever its value, which hides
            // Content-Length from the caller.
            chunked_ = true;
        }
        return true;
    }

    bool on_head_complete() {
        long status = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        // Interim (1xx) responses precede the real one.
        if (status >= 100 && status < 200) return true;
        // A redirect status without Location is not followed; it becomes the final response like
        // any other.
        if (is_followed_redirect(status) && location_) {
            // With max_redirects 10, hops 0 to 9 may redirect; the eleventh redirect response
            // stops with this error.
            if (redirects_ >= options_.max_redirects) {
                stop_ = make_error("too many redirects (more than " +
                                   std::to_string(options_.max_redirects) + ")");
                return false;
            }
            auto next = resolve_location(current_url_, *location_);
            if (!next) {
                stop_ = next.error();
                return false;
            }
            redirect_ = std::move(next).value();
            // Refusing stops curl before it reads this response's body; run() then starts the next
            // hop with redirect_.
            return false;
        }
        // From here on, header lines are trailers and the progress callback checks the body
        // timeout instead of the head one.
        in_body_ = true;
        body_started_ = Clock::now();
        ResponseHead head{static_cast<int>(status), chunked_ ? std::nullopt : content_length_};
        if (auto accepted = on_head_(head); !accepted) {
            stop_ = accepted.error();
            return false;
        }
        // The clock restarts after the head handler, so time spent there does not count as the
        // server's silence.
        last_data_ = Clock::now();
        return true;
    }

    bool on_body_data(std::string_view data) {
        last_data_ = Clock::now();
        while (!data.empty()) {
            // With 40000 bytes buffered and 30000 arriving, 25536 fill the buffer and are flushed
            // as 65536, then 4464 stay buffered.
            const size_t take = std::min(data.size(), buffer_.size() - buffered_);
            std::memcpy(buffer_.data() + buffered_, data.data(), take);
            buffered_ += take;
            data.remove_prefix(take);
            if (buffered_ == buffer_.size() && !flush()) return false;
        }
        return true;
    }

    // Hands what has arrived to the caller; curl delivers a read in pieces
    // smaller than our chunk size, which are joined back here.
    bool flush() {
        if (buffered_ == 0) return true;
        const std::string_view chunk(buffer_.data(), buffered_);
        // The count is cleared before the handler runs, so a refused chunk is never offered again
        // by the final flush.
        buffered_ = 0;
        if (auto accepted = on_chunk_(chunk); !accepted) {
            stop_ = accepted.error();
            return false;
        }
        // The time the caller took is no silence of the server's.
        last_data_ = Clock::now();
        return true;
    }

    bool on_progress() {
        // curl may ask once more after a handler stopped the transfer; the
        // first reason stands.
        if (stop_) return false;
        if (!in_body_) {
            // Before the head, only the shared head deadline applies.
            if (Clock::now() < head_deadline_) return true;
            stop_ = head_timeout_error();
            return false;
        }
        // Each tick hands on partial data, so a slow stream reaches the caller without waiting for
        // a full buffer.
        if (!flush()) return false;
        const auto now = Clock::now();
        const bool whole_body = options_.body_deadline == BodyDeadline::WholeBody;
        // WholeBody measures from the first body byte, EachRead from the latest data; with 30 s
        // and EachRead, a tick 31 s after the last data stops the transfer.
        if (now < (whole_body ? body_started_ : last_data_) + options_.body_timeout) return true;
        stop_ = make_error(std::string("operation timed out: ") +
                           (whole_body ? "body not received within " : "no data received within ") +
                           duration_text(options_.body_timeout));
        return false;
    }

    Error head_timeout_error() const {
        return make_error("operation timed out: no response within " +
                          duration_text(options_.head_timeout));
    }

    Error curl_failure(CURLcode code) const {
        // The connect timeout is cut from the head budget, so curl's own timeout before any head
        // is reported as the head timeout.
        if (code == CURLE_OPERATION_TIMEDOUT && !in_body_) return head_timeout_error();
        // curl's error buffer is more specific than the generic text for the code; it is used when
        // curl wrote one.
        const std::string detail = error_text_[0] != '\0' ? error_text_.data() : curl_easy_strerror(code);
        return make_error((in_body_ ? "error reading response body: " : "error sending request: ") + detail);
    }

    const Options& options_;
    const HeadHandler& on_head_;
    const ChunkHandler& on_chunk_;
    std::unique_ptr<CURL, EasyDeleter> easy_;
    std::array<char, CURL_ERROR_SIZE> error_text_{};
    std::vector<char> buffer_;
    size_t buffered_ = 0;

    std::string current_url_;
    // Counts hops across the whole run and is never reset per hop.
    int redirects_ = 0;
    std::optional<std::string> location_;
    std::optional<std::uint64_t> content_length_;
    bool chunked_ = false;
    std::optional<std::string> redirect_;
    // Set by the first refusal only, since on_progress returns early once it holds a reason.
    std::optional<Error> stop_;

    bool in_body_ = false;
    Clock::time_point head_deadline_;
    Clock::time_point body_started_;
    Clock::time_point last_data_;
};

}  // namespace

Result<void> get(std::string_view url, const Options& options, const HeadHandler& on_head,
                 const ChunkHandler& on_chunk) {
    // A fresh Transfer per call keeps each request's state and curl handle to itself.
    return Transfer(options, on_head, on_chunk).run(std::string(url));
}

}  // namespace host::http

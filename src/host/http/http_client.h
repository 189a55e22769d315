#pragma once

// A blocking HTTP GET client: one request per call, run on the calling
// thread. The caller sees the final response's head, then its body in
// chunks, and may stop after either.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/base/result.h"

namespace host::http {

// How the body timeout bounds the reading of the body.
enum class BodyDeadline {
    WholeBody,  // the whole body must have arrived within the timeout
    EachRead,   // every read must get data within the timeout; the body as a whole has no limit
};

struct Options {
    std::string user_agent;
    // From the start of the request (redirects included) until the final response head.
    std::chrono::milliseconds head_timeout{30'000};
    std::chrono::milliseconds body_timeout{30'000};
    BodyDeadline body_deadline = BodyDeadline::WholeBody;
    int max_redirects = 10;
};

struct ResponseHead {
    int status = 0;
    std::optional<std::uint64_t> content_length;  // as the response states it
};

// The largest chunk handed to a ChunkHandler; one buffer of this size is
// reused for the whole body.
inline constexpr std::size_t kMaxChunkSize = 65'536;

// Either handler may return an error: the transfer stops at once and get()
// returns that error. A head handler that refuses keeps the body unread.
using HeadHandler = std::function<Result<void>(const ResponseHead& head)>;
// The chunk is valid only during the call.
using ChunkHandler = std::function<Result<void>(std::string_view chunk)>;

// GETs `url` (http or https, TLS checked against the system's root
// certificates), following redirects (301, 302, 303, 307, 308) up to
// `options.max_redirects`; only the final response reaches `on_head`.
// Failures carry a text a person can read: curl's description of a
// connection or transfer failure, or the timeout that ran out.
[[nodiscard]] Result<void> get(std::string_view url, const Options& options,
                               const HeadHandler& on_head, const ChunkHandler& on_chunk);

}  // namespace host::http

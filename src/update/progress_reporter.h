#pragma once

#include <cstdint>
#include <optional>

#include "update/update_events.h"

namespace kiru {

// Decides which "update-progress" events a download sends: the first chunk,
// then one per 262,144 bytes of growth, the moment the stated length is
// reached, and a closing event when the body ends. Every event is delivered
// to every web view, so they are thinned.
class ProgressReporter {
public:
    static constexpr std::uint64_t kProgressStep = 262'144;

    explicit ProgressReporter(std::uint64_t total) : total_(total) {}

    // After `bytes` more have been written: the event to send, if any.
    [[nodiscard]] std::optional<UpdateProgress> on_written(std::uint64_t bytes);

    // When the body has ended: always an event, with percent 100 and, when no
    // length was stated, the downloaded count as the total.
    [[nodiscard]] UpdateProgress on_finished() const;

    [[nodiscard]] std::uint64_t downloaded() const { return downloaded_; }

private:
    std::uint64_t total_;
    std::uint64_t downloaded_ = 0;
    std::optional<std::uint64_t> last_sent_;
};

// downloaded / total as a whole percent, halves rounded away from zero,
// at most 100; 0 when total is 0.
[[nodiscard]] std::uint32_t progress_percent(std::uint64_t downloaded, std::uint64_t total);

}  // namespace kiru

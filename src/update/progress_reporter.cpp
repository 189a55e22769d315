/*
 * Turns download byte counts into thinned progress payloads: on_written adds each chunk and
 * returns an event only when one is due, and on_finished always closes with percent 100.
 */
#include "update/progress_reporter.h"

#include <algorithm>
#include <cmath>

namespace kiru {

std::uint32_t progress_percent(std::uint64_t downloaded, std::uint64_t total) {
    if (total == 0) return 0;
    // Example: 1 of 3 bytes gives 33.33, rounded to 33; 131,072 of 262,144 gives exactly 50.
    const double percent = std::round(static_cast<double>(downloaded) / static_cast<double>(total) * 100.0);
    return static_cast<std::uint32_t>(std::min(percent, 100.0));
}

std::optional<UpdateProgress> ProgressReporter::on_written(std::uint64_t bytes) {
    downloaded_ += bytes;
    // Example: after an event at 100,000 bytes, the next waits until the count reaches 362,144 or
    // equals the stated total.
    const bool due = downloaded_ == total_ || !last_sent_ || downloaded_ - *last_sent_ >= kProgressStep;
    if (!due) return std::nullopt;
    last_sent_ = downloaded_;
    return UpdateProgress{downloaded_, total_, progress_percent(downloaded_, total_)};
}

UpdateProgress ProgressReporter::on_finished() const {
    return UpdateProgress{downloaded_, total_ == 0 ? downloaded_ : total_, 100};
}

}  // namespace kiru

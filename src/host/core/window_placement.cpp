/*
 * Picks the primary monitor, or the first one listed, and centres the window on it one axis at a
 * time.
 */
#include "host/core/window_placement.h"

#include <algorithm>

namespace host {
namespace {

int centre_on_span(int start, int length, int window_length) {
    // For a monitor at x 100 that is 1920 wide, a 1000-wide window gives 100 + 460 = 560, and a
    // 2000-wide one gives 100 + max(0, -40) = 100.
    return start + std::max(0, (length - window_length) / 2);
}

}  // namespace

std::optional<LogicalPosition> centre_on_primary_monitor(std::span<const MonitorGeometry> monitors,
                                                         LogicalSize size) {
    if (monitors.empty()) return std::nullopt;
    const auto primary = std::ranges::find_if(monitors, &MonitorGeometry::primary);
    const MonitorGeometry& monitor = primary != monitors.end() ? *primary : monitors.front();
    return LogicalPosition{centre_on_span(monitor.x, monitor.width, size.width),
                           centre_on_span(monitor.y, monitor.height, size.height)};
}

}  // namespace host

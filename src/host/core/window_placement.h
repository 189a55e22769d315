#pragma once

#include <optional>
#include <span>

#include "host/core/window.h"

namespace host {

// A monitor's area on the screen, in logical units like the window's size.
struct MonitorGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

struct LogicalPosition {
    int x = 0;
    int y = 0;
};

// The top-left corner that centres a window of `size` on the primary
// monitor, or on the first monitor when none is marked primary; none
// without monitors. A window larger than the monitor starts at the monitor's
// edge on that axis, so that its top and left stay on screen.
[[nodiscard]] std::optional<LogicalPosition> centre_on_primary_monitor(std::span<const MonitorGeometry> monitors,
                                                                       LogicalSize size);

}  // namespace host

#pragma once

#include <optional>
#include <string>

#include "x_windows.h"

namespace e2e {

struct MinSize {
    int width;
    int height;
};

// The minimum size that a window asks its window manager for (WM_NORMAL_HINTS).
std::optional<MinSize> min_size_hint(const std::string& display, WindowId window);

}  // namespace e2e

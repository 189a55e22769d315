#include "host/icon/system_metrics.h"

#include <algorithm>
#include <cstdlib>

namespace host::icon {

namespace {

constexpr int kBaseIconSize = 32;
// The largest image that icons are made in; a larger size only costs memory.
constexpr int kLargestIconSize = 256;

// The window scale as GDK on X11 reads GDK_SCALE: the leading integer of the
// text (so "2.5" is 2 and "3x" is 3) narrowed to an int, with 0 (no number
// at all) taken as 1. A negative scale is kept as it is, as GDK keeps it.
int gdk_window_scale() {
    const char* text = std::getenv("GDK_SCALE");
    if (text == nullptr) return 1;
    const int scale = static_cast<int>(std::strtol(text, nullptr, 10));
    return scale == 0 ? 1 : scale;
}

}  // namespace

int system_large_icon_size() {
    const int scale = gdk_window_scale();
    if (scale < 1) return 0;
    return std::min(scale, kLargestIconSize / kBaseIconSize) * kBaseIconSize;
}

}  // namespace host::icon

#pragma once

namespace host::icon {

// The desktop's large-icon size in pixels: 32 at scale 1, times the window
// scale that GDK takes from GDK_SCALE, at most 256. Like a failed metric
// query it is 0 when that scale is negative; callers choose their fallback.
[[nodiscard]] int system_large_icon_size();

}  // namespace host::icon

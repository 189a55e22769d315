#pragma once

namespace host::icon {

// The desktop's large-icon size in pixels: 32 at scale 1, times the integer
// window scale that GDK_SCALE sets. Like a failed metric query it can be 0
// or negative (GDK_SCALE=0, a negative scale, an overflowing product);
// callers choose their fallback.
[[nodiscard]] int system_large_icon_size();

}  // namespace host::icon

#pragma once

#include <string_view>

namespace kiru {

// Evaluated once in the main window's current page: stops scrolling, lays a
// dimming layer over everything that takes every pointer event, and swallows
// wheel, touch-move and key-down events. There is no way back.
[[nodiscard]] std::string_view update_lock_script();

}  // namespace kiru

#pragma once

#include <optional>
#include <string>
#include <vector>

#include "x_windows.h"

// Window properties that the harness does not read, straight from the X server.
namespace e2e {

struct SizeHint {
    int width;
    int height;
};

// From WM_NORMAL_HINTS: the minimum and maximum size the window asks for.
std::optional<SizeHint> min_size_hint(const std::string& display, WindowId window);
std::optional<SizeHint> max_size_hint(const std::string& display, WindowId window);

// The atom names in _NET_WM_STATE, as the window manager keeps them.
std::vector<std::string> net_wm_state(const std::string& display, WindowId window);

// The decorations field of _MOTIF_WM_HINTS, when the window sets it.
std::optional<unsigned long> motif_decorations(const std::string& display, WindowId window);

}  // namespace e2e

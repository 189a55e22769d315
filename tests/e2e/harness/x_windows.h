#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/base/result.h"
#include "wait.h"

// Reading the X server's own view of windows, through Xlib. Each call opens
// and closes its own connection to `display`.
namespace e2e {

using WindowId = unsigned long;

struct WindowGeometry {
    int x;  // of the inner area, relative to the screen
    int y;
    int width;  // inner size, without the window manager's frame
    int height;
};

// Whether a window manager has announced itself on the root window.
bool window_manager_running(const std::string& display);

// The viewable, managed top-level windows whose _NET_WM_PID is `pid` (GTK sets
// it on every top-level window), in stacking order.
std::vector<WindowId> windows_of_process(const std::string& display, pid_t pid);
// Waits until the process shows at least one such window; the first one.
std::optional<WindowId> wait_for_window_of_process(const std::string& display, pid_t pid, Timeout timeout);

std::optional<WindowGeometry> window_geometry(const std::string& display, WindowId window);
std::optional<std::string> window_title(const std::string& display, WindowId window);

// One image of a window's _NET_WM_ICON.
struct WindowIcon {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;  // 0xAARRGGBB, not premultiplied, rows top to bottom
};

// The images of the window's _NET_WM_ICON in the order listed; none without it.
std::vector<WindowIcon> window_icons(const std::string& display, WindowId window);

// Asks for the window to be closed the way a user's click on the close button
// does: through the window manager's _NET_CLOSE_WINDOW when one runs, else
// with the WM_DELETE_WINDOW message that a window manager would send.
host::Result<void> request_window_close(const std::string& display, WindowId window);
// Sends WM_DELETE_WINDOW straight to the window, as any program can, past a
// window manager that would refuse to close it.
host::Result<void> send_delete_window(const std::string& display, WindowId window);

// Sends the window manager's _NET_WM_PING to the window and waits for the
// program's answer: proof that its event loop still runs.
bool ping_window(const std::string& display, WindowId window, Timeout timeout);

// The atom names in the window's _NET_WM_STATE ("_NET_WM_STATE_ABOVE", ...).
std::vector<std::string> window_states(const std::string& display, WindowId window);
// The window manager's frame around the window (_NET_FRAME_EXTENTS): left, right, top, bottom.
std::optional<std::array<long, 4>> frame_extents(const std::string& display, WindowId window);
// The window that the window manager reports as active (_NET_ACTIVE_WINDOW).
std::optional<WindowId> active_window(const std::string& display);

}  // namespace e2e

/*
 * Opens its own connection to the named X display and reads the window's normal hints. It returns
 * the minimum size only when PMinSize marks it as set, and closes the connection before returning.
 */
#include "host_core/size_hints.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

std::optional<MinSize> min_size_hint(const std::string& display, WindowId window) {
    ::Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return std::nullopt;
    XSizeHints hints{};
    long supplied = 0;
    std::optional<MinSize> result;
    if (XGetWMNormalHints(connection, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0) {
        result = MinSize{hints.min_width, hints.min_height};
    }
    XCloseDisplay(connection);
    return result;
}

}  // namespace e2e

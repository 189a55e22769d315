/*
 * Reads window properties straight from an X server. Each public function opens its own display
 * connection, held by a unique_ptr that closes it on return. Sizes come from WM_NORMAL_HINTS and
 * are returned only when their flag bit is set. _NET_WM_STATE and _MOTIF_WM_HINTS are fetched as
 * 32-bit items through long_items and turned into atom names or the decorations field.
 */
#include "host_core/x_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

namespace e2e {

namespace {

struct DisplayCloser {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};
using Connection = std::unique_ptr<::Display, DisplayCloser>;

// Returns nullopt when the display cannot be opened or the window has no normal hints. Callers
// then check the flag of the size they want.
std::optional<XSizeHints> normal_hints(const std::string& display, WindowId window) {
    Connection connection(XOpenDisplay(display.c_str()));
    if (!connection) return std::nullopt;
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(connection.get(), window, &hints, &supplied) == 0) return std::nullopt;
    return hints;
}

// The 32-bit items of a property, as Xlib hands them out (in longs).
std::vector<unsigned long> long_items(::Display* d, WindowId window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // Asks for the first 64 32-bit units from offset 0, of any type, so longer properties are cut
    // short. A format other than 32 leaves the vector empty.
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, 64, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32) {
        // Xlib delivers format-32 data as one long per item, so count longs are copied even where
        // long is 64 bits wide.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    // Freed whether or not the items were used.
    if (data != nullptr) XFree(data);
    return items;
}

}  // namespace

std::optional<SizeHint> min_size_hint(const std::string& display, WindowId window) {
    auto hints = normal_hints(display, window);
    if (!hints || (hints->flags & PMinSize) == 0) return std::nullopt;
    return SizeHint{hints->min_width, hints->min_height};
}

std::optional<SizeHint> max_size_hint(const std::string& display, WindowId window) {
    auto hints = normal_hints(display, window);
    if (!hints || (hints->flags & PMaxSize) == 0) return std::nullopt;
    return SizeHint{hints->max_width, hints->max_height};
}

std::vector<std::string> net_wm_state(const std::string& display, WindowId window) {
    Connection connection(XOpenDisplay(display.c_str()));
    std::vector<std::string> names;
    if (!connection) return names;
    for (unsigned long atom : long_items(connection.get(), window, "_NET_WM_STATE")) {
        // Atoms the server returns no name for are skipped.
        if (char* name = XGetAtomName(connection.get(), static_cast<Atom>(atom))) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

std::optional<unsigned long> motif_decorations(const std::string& display, WindowId window) {
    Connection connection(XOpenDisplay(display.c_str()));
    if (!connection) return std::nullopt;
    // flags, functions, decorations, input mode, status; bit 1 of flags marks decorations as set.
    const auto items = long_items(connection.get(), window, "_MOTIF_WM_HINTS");
    // At least flags, functions and decorations must be present. For example, items {2, 0, 0, ...}
    // give 0 as the decorations, while flags 1 give nullopt.
    if (items.size() < 3 || (items[0] & 2u) == 0) return std::nullopt;
    return items[2];
}

}  // namespace e2e

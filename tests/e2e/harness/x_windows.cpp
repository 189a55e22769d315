/*
 * Reads and acts on X11 window state through Xlib, opening a new connection for each public call
 * and closing it on return. Windows of a process are found by walking the whole tree for
 * _NET_WM_PID. Properties are read through shared helpers that check type and format before using
 * the data. Closing and pinging go through client messages, and _NET_CLOSE_WINDOW is used only
 * when a window manager advertises itself on the root.
 */
#include "x_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <memory>

namespace e2e {
namespace {

// Lets Connection close the display through unique_ptr on every return path.
struct DisplayCloser {
    void operator()(::Display* d) const { XCloseDisplay(d); }
};
using Connection = std::unique_ptr<::Display, DisplayCloser>;

// Windows come and go while the tree is read (a client's short-lived ones
// too), and Xlib's own handler ends the whole test on the first BadWindow;
// every call here checks its own result instead.
int ignore_error(::Display*, XErrorEvent*) { return 0; }

// The error handler is process-wide and is set again before each connection; a failed open yields
// an empty Connection that callers test.
Connection connect(const std::string& display) {
    XSetErrorHandler(ignore_error);
    return Connection(XOpenDisplay(display.c_str()));
}

// Skips null, such as a raw pointer still at its initial nullptr after a call returned nothing.
struct XFreer {
    void operator()(void* p) const {
        if (p != nullptr) XFree(p);
    }
};

// Every 32-bit item of a window's property of the given type.
std::vector<long> long_properties(::Display* d, Window w, const char* name, Atom type) {
    std::vector<long> values;
    // only_if_exists is True: a name never interned can't be set on any window, so the read is
    // skipped.
    const Atom property = XInternAtom(d, name, True);
    if (property == None) return values;
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // Reads up to 1024 items from offset 0 without deleting the property; a longer property is cut
    // at that length.
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual_type, &format, &count, &after, &raw) !=
        Success)
        return values;
    // Taking ownership before any check frees the data on every later return.
    std::unique_ptr<unsigned char, XFreer> data(raw);
    // A property of another type comes back with that actual_type and no items, and a missing one
    // with None, so both checks guard the data.
    if (actual_type != type || format != 32) return values;
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const long*>(data.get());
    values.assign(items, items + count);
    return values;
}

// The first 32-bit item of a window's property, if it has one of that type.
std::optional<unsigned long> cardinal_property(::Display* d, Window w, const char* name, Atom type) {
    const std::vector<long> values = long_properties(d, w, name, type);
    if (values.empty()) return std::nullopt;
    // Cast back to unsigned long so it compares directly with pids and Window values.
    return static_cast<unsigned long>(values.front());
}

bool is_shown_top_level(::Display* d, Window w) {
    XWindowAttributes attrs;
    // Zero means the window has vanished or is invalid; the ignoring error handler keeps this from
    // ending the process.
    if (XGetWindowAttributes(d, w, &attrs) == 0) return false;
    // Excludes override-redirect windows, which the window manager bypasses, and any window that
    // is unmapped or under an unmapped parent.
    return attrs.map_state == IsViewable && attrs.override_redirect == False;
}

// Client windows sit under the window manager's frames, so the whole tree is searched.
void collect_windows_of(::Display* d, Window parent, unsigned long pid, std::vector<WindowId>& out) {
    Window root_return = 0;
    Window parent_return = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failure, such as the window vanishing mid-walk, just ends this branch.
    if (XQueryTree(d, parent, &root_return, &parent_return, &children, &count) == 0) return;
    std::unique_ptr<Window, XFreer> owned(children);
    for (unsigned int i = 0; i < count; ++i) {
        const Window w = children[i];
        // A missing _NET_WM_PID gives nullopt, which never equals pid. A matching window is not
        // descended into, and every other child is searched, so frames and wrappers are looked
        // through.
        if (cardinal_property(d, w, "_NET_WM_PID", XA_CARDINAL) == pid && is_shown_top_level(d, w))
            out.push_back(w);
        else
            collect_windows_of(d, w, pid, out);
    }
}

bool send_client_message(::Display* d, Window target, Window about, Atom type, long data0, long data1, long mask) {
    // Zero-initialised, so the unused data slots go out as zeros.
    XEvent event{};
    event.xclient.type = ClientMessage;
    // window names the window the message concerns, which differs from target for requests sent to
    // the root.
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = data0;
    event.xclient.data.l[1] = data1;
    // A nonzero result only means the event was sent, not that anyone acted on it.
    const bool sent = XSendEvent(d, target, False, mask, &event) != 0;
    XFlush(d);
    return sent;
}

bool send_delete_message(::Display* d, Window window) {
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    // WM_DELETE_WINDOW goes in data[0] and a timestamp in data[1]; with NoEventMask the event goes
    // to the client that created the window.
    return send_client_message(d, window, window, protocols, static_cast<long>(delete_window), CurrentTime,
                               NoEventMask);
}

}  // namespace

// Only the presence of the property on the root is checked, not the window it names.
bool window_manager_running(const std::string& display) {
    auto d = connect(display);
    if (!d) return false;
    return cardinal_property(d.get(), DefaultRootWindow(d.get()), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).has_value();
}

// Returns an empty list both when no window matches and when the display can't be opened.
std::vector<WindowId> windows_of_process(const std::string& display, pid_t pid) {
    std::vector<WindowId> out;
    auto d = connect(display);
    if (!d) return out;
    // Windows whose client doesn't set _NET_WM_PID are never found.
    collect_windows_of(d.get(), DefaultRootWindow(d.get()), static_cast<unsigned long>(pid), out);
    return out;
}

// The result is the first match in tree order, and each poll at wait_until's 50 ms interval opens
// a new connection.
std::optional<WindowId> wait_for_window_of_process(const std::string& display, pid_t pid, Timeout timeout) {
    std::optional<WindowId> found;
    wait_until(
        [&] {
            const auto windows = windows_of_process(display, pid);
            if (!windows.empty()) found = windows.front();
            return found.has_value();
        },
        timeout);
    return found;
}

std::optional<WindowGeometry> window_geometry(const std::string& display, WindowId window) {
    auto d = connect(display);
    if (!d) return std::nullopt;
    XWindowAttributes attrs;
    // Width and height are the window's own size; x and y come from translating its origin to root
    // coordinates, so they stay correct under a window manager's frame.
    if (XGetWindowAttributes(d.get(), window, &attrs) == 0) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = 0;
    XTranslateCoordinates(d.get(), window, DefaultRootWindow(d.get()), 0, 0, &x, &y, &child);
    return WindowGeometry{x, y, attrs.width, attrs.height};
}

std::optional<std::string> window_title(const std::string& display, WindowId window) {
    auto d = connect(display);
    if (!d) return std::nullopt;
    // Only _NET_WM_NAME is read, not WM_NAME, so a window without it gives nullopt.
    const Atom net_wm_name = XInternAtom(d.get(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d.get(), "UTF8_STRING", False);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // The length is in 32-bit units: 4096 of them allow titles up to 16384 bytes, and longer ones
    // are cut.
    if (XGetWindowProperty(d.get(), window, net_wm_name, 0, 4096, False, utf8, &actual_type, &format, &count,
                           &after, &raw) != Success)
        return std::nullopt;
    std::unique_ptr<unsigned char, XFreer> data(raw);
    if (actual_type != utf8 || format != 8) return std::nullopt;
    // For format 8, count is the byte length, and the string is built from it rather than from a
    // terminator.
    return std::string(reinterpret_cast<const char*>(data.get()), count);
}

std::vector<WindowIcon> window_icons(const std::string& display, WindowId window) {
    std::vector<WindowIcon> icons;
    auto d = connect(display);
    if (!d) return icons;
    const Atom net_wm_icon = XInternAtom(d.get(), "_NET_WM_ICON", False);
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* raw = nullptr;
    // Up to 16 Mi items: far more than any icon list.
    if (XGetWindowProperty(d.get(), window, net_wm_icon, 0, 1L << 24, False, XA_CARDINAL, &actual_type, &format,
                           &count, &after, &raw) != Success)
        return icons;
    std::unique_ptr<unsigned char, XFreer> data(raw);
    if (actual_type != XA_CARDINAL || format != 32) return icons;
    // Xlib hands 32-bit items over as longs.
    const auto* items = reinterpret_cast<const unsigned long*>(data.get());
    // at + 2 <= count requires a whole header; a single trailing item is ignored.
    for (unsigned long at = 0; at + 2 <= count;) {
        WindowIcon icon{static_cast<std::uint32_t>(items[at]), static_cast<std::uint32_t>(items[at + 1]), {}};
        at += 2;
        // The product is taken in unsigned long, so two 32-bit sides can't wrap around.
        const unsigned long size = static_cast<unsigned long>(icon.width) * icon.height;
        // A size that claims more pixels than remain ends parsing, and icons already read are
        // kept. For example, with count 10, a 2x2 icon at 0 uses items up to 5; a second header at
        // 6 then needs 4 pixels, but only 2 remain.
        if (size > count - at) break;
        // Each long is cut to 32 bits, dropping the upper half that 64-bit builds pad with.
        for (unsigned long i = 0; i < size; ++i) icon.argb.push_back(static_cast<std::uint32_t>(items[at + i]));
        at += size;
        icons.push_back(std::move(icon));
    }
    return icons;
}

host::Result<void> request_window_close(const std::string& display, WindowId window) {
    auto d = connect(display);
    if (!d) return host::make_error("cannot connect to " + display);
    const Window root = DefaultRootWindow(d.get());
    // The same check as window_manager_running, made on this connection.
    const bool managed = cardinal_property(d.get(), root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).has_value();
    bool sent = false;
    // With a window manager, the request goes to the root and the manager closes the window its
    // own way; without one, the client gets WM_DELETE_WINDOW directly.
    if (managed) {
        // Source indication 2: a request on the user's behalf (a pager or taskbar).
        sent = send_client_message(d.get(), root, window, XInternAtom(d.get(), "_NET_CLOSE_WINDOW", False),
                                   CurrentTime, 2, SubstructureRedirectMask | SubstructureNotifyMask);
    } else {
        sent = send_delete_message(d.get(), window);
    }
    if (!sent) return host::make_error("the close request could not be sent");
    return {};
}

// Always sends WM_DELETE_WINDOW straight to the client, bypassing any window manager.
host::Result<void> send_delete_window(const std::string& display, WindowId window) {
    auto d = connect(display);
    if (!d) return host::make_error("cannot connect to " + display);
    if (!send_delete_message(d.get(), window)) return host::make_error("the close request could not be sent");
    return {};
}

bool ping_window(const std::string& display, WindowId window, Timeout timeout) {
    auto d = connect(display);
    if (!d) return false;
    const Window root = DefaultRootWindow(d.get());
    // The answer comes back as the same message sent to the root window.
    XSelectInput(d.get(), root, SubstructureNotifyMask);
    const Atom protocols = XInternAtom(d.get(), "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d.get(), "_NET_WM_PING", False);
    // A stamp of our own tells our answer from the window manager's pings.
    static std::atomic<long> next_stamp{0x4b495255};
    // Each call takes the next stamp, so a late answer to an earlier ping can't match this one;
    // the counter is atomic for calls from several threads.
    const long stamp = next_stamp++;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    // data[2] names the window, and the reply must echo it.
    event.xclient.data.l[2] = static_cast<long>(window);
    // If the client never answers, the wait below runs out and false is returned.
    if (XSendEvent(d.get(), window, False, NoEventMask, &event) == 0) return false;
    XFlush(d.get());
    return wait_until(
        [&] {
            // Every queued event is drained on each 10 ms poll; events that don't match, including
            // the window manager's own pings, are discarded.
            while (XPending(d.get()) > 0) {
                XEvent got;
                XNextEvent(d.get(), &got);
                const auto& m = got.xclient;
                if (got.type == ClientMessage && m.message_type == protocols && m.data.l[0] == static_cast<long>(ping) &&
                    m.data.l[1] == stamp && m.data.l[2] == static_cast<long>(window))
                    return true;
            }
            return false;
        },
        timeout, 10ms);
}

std::vector<std::string> window_states(const std::string& display, WindowId window) {
    std::vector<std::string> names;
    auto d = connect(display);
    if (!d) return names;
    // Each item is an atom; a name that XGetAtomName can't fetch comes back null and is skipped.
    const auto atoms = long_properties(d.get(), window, "_NET_WM_STATE", XA_ATOM);
    for (const long atom : atoms) {
        std::unique_ptr<char, XFreer> name(XGetAtomName(d.get(), static_cast<Atom>(atom)));
        if (name) names.emplace_back(name.get());
    }
    return names;
}

std::optional<std::array<long, 4>> frame_extents(const std::string& display, WindowId window) {
    auto d = connect(display);
    if (!d) return std::nullopt;
    const auto values = long_properties(d.get(), window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // The order is left, right, top, bottom; any other count, including an unset property, gives
    // nullopt.
    if (values.size() != 4) return std::nullopt;
    return std::array<long, 4>{values[0], values[1], values[2], values[3]};
}

std::optional<WindowId> active_window(const std::string& display) {
    auto d = connect(display);
    if (!d) return std::nullopt;
    const auto active = cardinal_property(d.get(), DefaultRootWindow(d.get()), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    // _NET_ACTIVE_WINDOW is None when no window is active, which gives nullopt, the same as a
    // missing property.
    if (!active || *active == None) return std::nullopt;
    return *active;
}

}  // namespace e2e

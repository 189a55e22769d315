#pragma once

#include <memory>
#include <string>

#include "environment.h"
#include "host/base/result.h"
#include "process.h"

namespace e2e {

enum class WindowManager { None, Openbox };

struct XServerOptions {
    std::string screen = "1920x1080x24";
    // Openbox where focus, stacking or the minimum size of a window matter:
    // without a window manager nothing enforces size hints.
    WindowManager window_manager = WindowManager::None;
    // Environment for the window manager (a temporary HOME keeps its files out of the real one).
    Environment env = Environment::minimal();
};

// A private Xvfb on a display number of its own choosing, and optionally a
// window manager on it; both are stopped by their pids when the object goes.
class XServer {
public:
    static host::Result<std::unique_ptr<XServer>> start(XServerOptions options = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N"
    [[nodiscard]] const std::string& display() const { return display_; }
    // DISPLAY for children; the server runs with -ac, so no XAUTHORITY.
    [[nodiscard]] Environment environment() const;
    [[nodiscard]] bool has_window_manager() const { return window_manager_ != nullptr; }

private:
    XServer() = default;
    std::string display_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> window_manager_;
};

}  // namespace e2e

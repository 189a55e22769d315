#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/base/result.h"
#include "host/url/url.h"

namespace host {

class App;
class WebviewWindow;

namespace detail {
struct WindowCore;
}

// Device-independent units: GTK's own, before the monitor's scale factor.
struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
};

// A page embedded in the program, served under its own scheme ("/update.html").
struct AppPage {
    std::string path = "/index.html";
};

using WebviewAddress = std::variant<AppPage, url::Url>;

// The web view proposes `destination`, empty when the engine suggests no
// file name; the handler may replace it and returns whether the download
// goes on. A destination left empty refuses the download.
struct DownloadRequested {
    url::Url url;
    std::filesystem::path destination;
};

// Exactly one per download, after it succeeded, failed or was refused.
struct DownloadFinished {
    url::Url url;
    std::optional<std::filesystem::path> path;
    bool success = false;
};

using DownloadEvent = std::variant<DownloadRequested, DownloadFinished>;

// Called on the main thread. The requested window is always refused.
using NewWindowHandler = std::function<void(const url::Url&)>;
using DownloadHandler = std::function<bool(const WebviewWindow&, DownloadEvent&)>;

struct CloseRequested {
    void prevent_close() { prevented = true; }
    bool prevented = false;
};

struct FocusChanged {
    bool focused = false;
};

using WindowEvent = std::variant<CloseRequested, FocusChanged>;
using WindowEventListener = std::function<void(WindowEvent&)>;

struct WindowSettings {
    std::string label;
    WebviewAddress address;
    std::optional<std::string> title;
    LogicalSize inner_size{800, 600};
    std::optional<LogicalSize> min_inner_size;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;  // false disables the close control
    bool decorations = true;
    bool shadow = true;
    bool transparent = false;  // window and web view
    std::optional<Rgba> background_color;  // window and web view
    bool always_on_top = false;
    bool centered = false;  // on the primary monitor
    bool visible = true;
    bool focused = true;
    std::optional<std::string> user_agent;
    // Main frame only, at document start, before the page's own scripts, in order.
    std::vector<std::string> initialization_scripts;
    NewWindowHandler new_window_handler;
    DownloadHandler download_handler;
};

// A window with exactly one web view, both named by the label. A cheap,
// reference-counted handle; its operations may be called from any thread
// and are carried out on the main thread (at once when already there).
// Once the window has closed they do nothing.
class WebviewWindow {
public:
    explicit WebviewWindow(std::shared_ptr<detail::WindowCore> core);

    [[nodiscard]] const std::string& label() const;
    [[nodiscard]] App app() const;

    // Queued for the main world of the main frame: it runs at once in the
    // document shown. While a load has not yet committed its document, it
    // waits and runs in that one as soon as it has its root element. The
    // result is not awaited.
    Result<void> eval_page_script(std::string script) const;
    Result<void> set_inner_size(LogicalSize size) const;
    // Brings the window to the front and gives it the keyboard focus.
    Result<void> focus_window() const;
    // Listeners are called on the main thread, in registration order.
    Result<void> watch_window_events(WindowEventListener listener) const;
    Result<void> close() const;

    [[nodiscard]] const std::shared_ptr<detail::WindowCore>& core() const { return core_; }

private:
    std::shared_ptr<detail::WindowCore> core_;
};

}  // namespace host

/*
 * Carries out WebviewWindow's operations by posting each one to the main thread through
 * on_open_window. The posted task holds the WindowCore and runs the action only while core->window
 * is set. Because on_destroy_cb clears that pointer, an operation that arrives after the window
 * closed does nothing. The returned Result reports only whether the post succeeded.
 */
#include "host/core/window.h"

#include "host/core/app.h"
#include "host/core/app_core.h"
#include "host/core/window_core.h"

namespace host {

namespace {

// Runs `action` on the main thread while the window is open.
template <class F>
Result<void> on_open_window(const std::shared_ptr<detail::WindowCore>& core, F action) {
    // Capturing the core by shared_ptr keeps it alive until the posted task has run.
    return core->app->main.post([core, action = std::move(action)]() mutable {
        if (core->window != nullptr) action(*core);
    });
}

}  // namespace

WebviewWindow::WebviewWindow(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}

const std::string& WebviewWindow::label() const { return core_->label; }

App WebviewWindow::app() const { return App(core_->app); }

Result<void> WebviewWindow::eval_page_script(std::string script) const {
    return on_open_window(core_, [script = std::move(script)](detail::WindowCore& window) mutable {
        detail::run_page_script(window, std::move(script));
    });
}

Result<void> WebviewWindow::set_inner_size(LogicalSize size) const {
    return on_open_window(core_, [size](detail::WindowCore& window) {
        // A fixed-size window has its min and max hints pinned to the old size, so they are moved
        // to the new size first; otherwise the resize would be held at the old one.
        if (!window.resizable) detail::hold_window_size(window.window, size);
        gtk_window_resize(window.window, size.width, size.height);
    });
}

Result<void> WebviewWindow::focus_window() const {
    return on_open_window(core_, [](detail::WindowCore& window) {
        gtk_window_present(window.window);
        // Focus goes to the web view so that keystrokes reach the page.
        gtk_widget_grab_focus(GTK_WIDGET(window.webview));
    });
}

Result<void> WebviewWindow::watch_window_events(WindowEventListener listener) const {
    return on_open_window(core_, [listener = std::move(listener)](detail::WindowCore& window) mutable {
        window.listeners.push_back(std::move(listener));
    });
}

Result<void> WebviewWindow::close() const {
    return on_open_window(core_, [](detail::WindowCore& window) { gtk_window_close(window.window); });
}

}  // namespace host

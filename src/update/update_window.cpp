/*
 * Builds and shows the update window over a locked main window and hooks window events so the
 * update cannot be dismissed. show_update_window locks the main page first, then either refocuses
 * an existing window or builds one from update_window_settings. The main window's watcher raises
 * the update window, and the update window's watcher turns a close request into an app exit.
 */
#include "update/update_window.h"

#include <string>
#include <variant>

#include "host/base/log_stderr.h"
#include "update/update_lock_script.h"

namespace kiru {
namespace {

// A close request can still reach the window from outside; it ends the
// client instead, since the update cannot be skipped.
void handle_update_window_event(const host::App& app, host::WindowEvent& event) {
    auto* close = std::get_if<host::CloseRequested>(&event);
    if (!close) return;
    // The close is always prevented; when request_app_exit reports failure, cleanup runs and the
    // process ends at once with code 0.
    close->prevent_close();
    if (!app.request_app_exit(0)) {
        app.cleanup_before_exit();
        host::App::exit_process(0);
    }
}

void focus_update_window_on_main_focus(const host::App& app, host::WindowEvent& event) {
    auto* focus = std::get_if<host::FocusChanged>(&event);
    if (!focus || !focus->focused) return;
    if (auto update = app.find_webview_window("update")) (void)update->focus_window();
}

}  // namespace

host::WindowSettings update_window_settings() {
    host::WindowSettings settings;
    settings.label = "update";
    settings.address = host::AppPage{"/update.html"};
    settings.title = "发现新版本";
    // Matches the height resize_update_window uses without the progress block.
    settings.inner_size = {400, 220};
    settings.min_inner_size = host::LogicalSize{360, 200};
    settings.resizable = false;
    settings.minimizable = false;
    settings.maximizable = false;
    settings.closable = false;
    settings.decorations = false;
    settings.shadow = false;
    // Transparent with a fully clear background colour, so only what the page paints shows.
    settings.transparent = true;
    settings.background_color = host::Rgba{0, 0, 0, 0};
    settings.always_on_top = true;
    settings.centered = true;
    settings.visible = true;
    settings.focused = true;
    return settings;
}

void lock_main_window(const host::App& app) {
    auto main = app.find_webview_window("main");
    if (!main) return;
    (void)main->eval_page_script(std::string(update_lock_script()));
    (void)main->watch_window_events(
        [app](host::WindowEvent& event) { focus_update_window_on_main_focus(app, event); });
}

void show_update_window(const host::App& app) {
    if (auto existing = app.find_webview_window("update")) {
        // Locking again leaves the page unchanged, since the script checks its window flag.
        lock_main_window(app);
        (void)existing->focus_window();
        return;
    }
    // The main page stays locked even if building the window then fails.
    lock_main_window(app);
    auto built = app.build_webview_window(update_window_settings());
    if (!built) {
        host::log_stderr("[kiru] show update window failed: " + built.error().message + "\n");
        return;
    }
    (void)built->watch_window_events([app](host::WindowEvent& event) { handle_update_window_event(app, event); });
    (void)built->focus_window();
}

}  // namespace kiru

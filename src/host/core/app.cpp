/*
 * Forwards every call to the shared AppCore. Posted tasks and exit requests go to its main-thread
 * loop, managed state goes to its store, and window lookups go to its label-keyed map under
 * windows_mutex. Copies of an App share one core.
 */
#include "host/core/app.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "host/core/app_core.h"
#include "host/core/window_core.h"

namespace host {

App::App(std::shared_ptr<detail::AppCore> core) : core_(std::move(core)) {}

StateStore& App::state_store() const { return core_->state; }

Result<void> App::post_main_thread_task(std::function<void()> task) const { return core_->main.post(std::move(task)); }

Result<void> App::request_app_exit(int code) const { return core_->main.request_exit(code); }

void App::cleanup_before_exit() const {
    core_->main.shut_down();
    // The loop is shut down from any thread, but windows are destroyed only when the caller is on
    // the main thread, since they belong to it.
    if (!core_->main.is_current()) return;
    // The map is copied under the lock and the widgets are destroyed after it is released. The
    // copied shared pointers keep each WindowCore alive through the loop.
    std::map<std::string, std::shared_ptr<detail::WindowCore>, std::less<>> windows;
    {
        std::lock_guard lock(core_->windows_mutex);
        windows = core_->windows;
    }
    for (const auto& [label, window] : windows) {
        if (window->window != nullptr) gtk_widget_destroy(GTK_WIDGET(window->window));
    }
}

void App::exit_process(int code) {
    std::cout.flush();
    std::cerr.flush();
    // Not fflush(nullptr): that also waits for the lock of stdin, which a
    // thread blocked in a read may hold.
    std::fflush(stdout);
    std::fflush(stderr);
    // _Exit skips atexit handlers and static destructors, so the flushes above decide what output
    // survives.
    std::_Exit(code);
}

std::optional<WebviewWindow> App::find_webview_window(std::string_view label) const {
    std::lock_guard lock(core_->windows_mutex);
    if (auto it = core_->windows.find(label); it != core_->windows.end()) return WebviewWindow(it->second);
    return std::nullopt;
}

Result<std::filesystem::path> App::app_data_dir() const {
    const std::string& identifier = context().config.identifier;
    // Only an absolute path counts, so an empty or relative XDG_DATA_HOME falls through to HOME.
    // With HOME=/home/u and identifier x the result is /home/u/.local/share/x.
    if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home != nullptr && data_home[0] == '/') {
        return std::filesystem::path(data_home) / identifier;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share" / identifier;
    }
    return make_error("unknown path: neither XDG_DATA_HOME nor HOME is set");
}

const AppContext& App::context() const {
    // The builder sets the context before the loop runs.
    if (!core_->context) fatal("context() called before the application was run");
    return *core_->context;
}

}  // namespace host

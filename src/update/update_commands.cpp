/*
 * Implements the update window's commands over the shared pending-update record: reading its
 * texts, sizing the window and starting the installer download. Each reader copies what it needs
 * inside an inner block, so the lock is released before JSON is built or a thread is started.
 */
#include "update/update_commands.h"

#include <string>

#include "host/base/spawn_thread.h"
#include "shell/app_state.h"
#include "update/installer_download.h"

namespace kiru {
namespace {

constexpr const char* kLockFailed = "update state lock failed";

}  // namespace

host::Result<nlohmann::ordered_json> get_update_info(const host::App& app) {
    PendingUpdate update;
    {
        auto pending = app.lookup_managed_state<AppState>().pending_update.lock();
        if (!pending) return host::make_error(kLockFailed);
        // Without a record the page gets an error rather than empty texts.
        if (!**pending) return host::make_error("no pending update");
        update = ***pending;
    }
    nlohmann::ordered_json info;
    info["title"] = update.title;
    info["content"] = update.content;
    info["button_title"] = update.button_title;
    return info;
}

host::Result<void> resize_update_window(const host::App& app, bool with_progress) {
    auto window = app.find_webview_window("update");
    if (!window) return host::make_error("update window not found");
    return window->set_inner_size({400, with_progress ? 248 : 220});
}

host::Result<void> start_update_download(const host::App& app) {
    std::string download_url;
    {
        auto pending = app.lookup_managed_state<AppState>().pending_update.lock();
        if (!pending) return host::make_error(kLockFailed);
        if (!**pending) return host::make_error("暂无本平台安装包下载地址");
        download_url = (***pending).download_url;
    }
    // Only the copied address is handed over, so the new thread never touches the locked record.
    host::spawn_thread(download_installer, app, std::move(download_url));
    return {};
}

}  // namespace kiru

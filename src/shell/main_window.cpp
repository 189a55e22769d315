/*
 * setup_app reads CLIENT_BASE_URL, then picks and logs the site address. It builds the main window
 * from main_window_settings and, only once that window exists, starts the version check on its own
 * thread.
 */
#include "shell/main_window.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "host/base/log_stderr.h"
#include "host/base/spawn_thread.h"
#include "shell/external_links.h"
#include "shell/page_downloads.h"
#include "shell/page_scripts.h"
#include "shell/site_address.h"
#include "shell/user_agent.h"
#include "update/run_version_check.h"

namespace kiru {
namespace {

std::optional<std::string> read_env_var(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives none; one set to an empty value gives an empty string.
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace

host::WindowSettings main_window_settings(const host::App& app, const host::url::Url& site) {
    host::WindowSettings settings;
    settings.label = "main";
    settings.address = site;
    settings.user_agent = user_agent();
    settings.inner_size = {1280, 800};
    settings.min_inner_size = host::LogicalSize{900, 600};
    settings.resizable = true;
    settings.initialization_scripts = {std::string(print_patch_script()), std::string(link_patch_script())};
    // Captures `app` by value, so the handler keeps its own handle after this function returns.
    settings.new_window_handler = [app](const host::url::Url& requested) { handle_new_window(app, requested); };
    settings.download_handler = handle_download_event;
    return settings;
}

host::Result<void> setup_app(const host::App& app) {
    const host::url::Url site = choose_site_address(read_env_var("CLIENT_BASE_URL"));
    host::log_stderr("[kiru] CLIENT_BASE_URL => " + site.href() + "\n");
    auto window = app.build_webview_window(main_window_settings(app, site));
    // Returning here means no version check runs when the window cannot be built.
    if (!window) return window.error();
    host::spawn_thread(run_version_check, app, site);
    return {};
}

}  // namespace kiru

/*
 * run_installer_download receives everything it needs from the application through settings. It
 * fetches the installer, verifies its signature, reports completion, opens the installer and
 * exits. download_installer builds those settings from a host::App. A failed fetch or verification
 * emits "update-error" and returns with the client still running; a failed open is reported too,
 * but the client still exits after a pause.
 */
#include "update/installer_download.h"

#include <thread>

#include "host/base/log_stderr.h"
#include "host/opener/opener.h"
#include "host/trust/trust.h"
#include "shell/resolve_download_folder.h"
#include "update/update_events.h"

namespace kiru {
namespace {

// Logs the message to stderr and emits it to the pages behind a fixed prefix.
void report_failure(const InstallerDownloadSettings& settings, const std::string& message) {
    host::log_stderr("[kiru] download installer failed: " + message + "\n");
    settings.fetch.emit("update-error", to_json(UpdateError{"下载更新失败：" + message}));
}

}  // namespace

void run_installer_download(std::string_view download_url, const InstallerDownloadSettings& settings) {
    auto installer = fetch_installer(download_url, settings.fetch);
    if (!installer) return report_failure(settings, installer.error().message);
    // Downloaded code runs only once its signature is known to be good.
    if (auto verdict = host::trust::verify_installer_signature(*installer); !verdict) {
        return report_failure(settings, verdict.error().message);
    }
    // "update-done" goes out before the open is attempted, so the page hears of a good download
    // even if opening then fails.
    settings.fetch.emit("update-done", nullptr);

    if (auto opened = settings.open_installer(*installer); !opened) {
        const std::string& error = opened.error().message;
        host::log_stderr("[kiru] open installer failed: " + error + "\n");
        settings.fetch.emit("update-error", to_json(UpdateError{"安装包已下载到：\n" + installer->string() +
                                                                "\n请手动打开安装。\n" + error}));
        // The pause gives the page time to show the installer's location before the exit below.
        std::this_thread::sleep_for(settings.open_failure_pause);
    }
    settings.exit_app();
}

// The lambdas capture the local app copy by reference; this holds because run_installer_download
// runs synchronously and returns before app goes away.
void download_installer(host::App app, std::string download_url) {
    InstallerDownloadSettings settings;
    settings.fetch.download_folder = [&app] { return resolve_download_folder(app); };
    settings.fetch.emit = [&app](std::string_view name, const nlohmann::ordered_json& payload) {
        (void)app.emit_app_event(name, payload);
    };
    settings.open_installer = [](const std::filesystem::path& installer) {
        return host::opener::open_with_default_program(installer.string());
    };
    // When the exit request succeeds, the app is left to close itself; otherwise it is cleaned up
    // and the process ends with code 0.
    settings.exit_app = [&app] {
        if (app.request_app_exit(0)) return;
        app.cleanup_before_exit();
        host::App::exit_process(0);
    };
    run_installer_download(download_url, settings);
}

}  // namespace kiru

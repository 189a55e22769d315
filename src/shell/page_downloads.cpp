/*
 * Joins the two halves of a download through the shared downloads map, keyed by the source URL's
 * href. A request gets a free path in the download folder, which is written back as its
 * destination and recorded. The finish uses the path the event reports, else the recorded one, and
 * shows it on success; the page is told the outcome either way.
 */
#include "shell/page_downloads.h"

#include <optional>

#include "shell/app_state.h"
#include "shell/download_file_name.h"
#include "shell/download_result_script.h"
#include "shell/open_folder.h"
#include "shell/resolve_download_folder.h"
#include "shell/unique_file_path.h"

namespace kiru {
namespace {

void on_requested(const host::WebviewWindow& webview, host::DownloadRequested& requested) {
    const host::App app = webview.app();
    std::filesystem::path path = unique_file_path(resolve_download_folder(app),
                                                  download_file_name(requested.destination));
    // Writing the destination back is what steers the save to the chosen path.
    requested.destination = path;
    // A failed lock only loses the record; the download still goes to `path`.
    if (auto downloads = app.lookup_managed_state<AppState>().downloads.lock()) {
        (**downloads)[requested.url.href()] = std::move(path);
    }
}

// Takes the entry out so it is used once; a failed lock or an unknown source gives none.
std::optional<std::filesystem::path> recorded_path(const host::App& app, const std::string& source) {
    auto downloads = app.lookup_managed_state<AppState>().downloads.lock();
    if (!downloads) return std::nullopt;
    auto found = (*downloads)->find(source);
    if (found == (*downloads)->end()) return std::nullopt;
    std::filesystem::path path = std::move(found->second);
    (*downloads)->erase(found);
    return path;
}

void on_finished(const host::WebviewWindow& webview, const host::DownloadFinished& finished) {
    const host::App app = webview.app();
    std::optional<std::filesystem::path> path = finished.path;
    if (!path) path = recorded_path(app, finished.url.href());
    // With no path at all, the download folder itself is shown.
    if (finished.success) schedule_open_folder(app, path ? *path : resolve_download_folder(app));
    (void)webview.eval_page_script(download_result_script(finished.success));
}

}  // namespace

bool handle_download_event(const host::WebviewWindow& webview, host::DownloadEvent& event) {
    // Any event that is not a request is read as a finish.
    if (auto* requested = std::get_if<host::DownloadRequested>(&event)) {
        on_requested(webview, *requested);
    } else {
        on_finished(webview, std::get<host::DownloadFinished>(event));
    }
    return true;
}

}  // namespace kiru

#include "host/base/log_stderr.h"
#include "host/core/app_core.h"
#include "host/core/window_core.h"

namespace host::detail {

namespace {

// One download of a window that has a handler, from start to its one
// finished event.
struct DownloadState {
    std::shared_ptr<WindowCore> window;
    url::Url url;
    bool failed = false;
};

DownloadState& state_of(gpointer data) { return **static_cast<std::shared_ptr<DownloadState>*>(data); }

std::filesystem::path default_download_folder() {
    if (const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return folder;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::optional<std::filesystem::path> destination_of(WebKitDownload* download) {
    const char* uri = webkit_download_get_destination(download);
    if (uri == nullptr) return std::nullopt;
    char* path = g_filename_from_uri(uri, nullptr, nullptr);
    if (path == nullptr) return std::nullopt;
    std::filesystem::path result(path);
    g_free(path);
    return result;
}

gboolean on_decide_destination_cb(WebKitDownload* download, const char* suggested, gpointer data) {
    DownloadState& state = state_of(data);
    // With no name from the engine there is nothing to propose; the handler names the file.
    const bool named = suggested != nullptr && suggested[0] != '\0';
    DownloadEvent event = DownloadRequested{state.url, named ? default_download_folder() / suggested : ""};
    const DownloadHandler handler = state.window->download_handler;
    if (!handler(WebviewWindow(state.window), event)) {
        webkit_download_cancel(download);
        return TRUE;
    }
    const std::filesystem::path destination = std::get<DownloadRequested>(event).destination;
    char* uri = destination.empty()
                    ? nullptr
                    : g_filename_to_uri(std::filesystem::absolute(destination).c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        log_stderr("[kiru] download refused: the destination is not a file path\n");
        webkit_download_cancel(download);
        return TRUE;
    }
    // The handler has chosen the path, including an existing file to replace.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_failed_cb(WebKitDownload*, GError*, gpointer data) { state_of(data).failed = true; }

void on_finished_cb(WebKitDownload* download, gpointer data) {
    DownloadState& state = state_of(data);
    DownloadEvent event = DownloadFinished{state.url, destination_of(download), !state.failed};
    const DownloadHandler handler = state.window->download_handler;
    (void)handler(WebviewWindow(state.window), event);
}

void on_download_started_cb(WebKitWebContext*, WebKitDownload* download, gpointer) {
    std::shared_ptr<WindowCore> window = window_of(webkit_download_get_web_view(download));
    if (!window || !window->download_handler) return;
    WebKitURIRequest* request = webkit_download_get_request(download);
    auto source = url::parse(request != nullptr ? webkit_uri_request_get_uri(request) : "");
    if (!source) {
        log_stderr("[kiru] download refused: " + source.error().message + "\n");
        webkit_download_cancel(download);
        return;
    }
    // The download owns its state; each handler below shares it, and the
    // last one to go frees it with the download.
    auto shared = std::make_shared<DownloadState>(DownloadState{std::move(window), std::move(*source)});
    auto connect = [&](const char* signal, GCallback handler) {
        g_signal_connect_data(download, signal, handler, new std::shared_ptr<DownloadState>(shared),
                              [](gpointer d, GClosure*) { delete static_cast<std::shared_ptr<DownloadState>*>(d); },
                              GConnectFlags{});
    };
    connect("decide-destination", G_CALLBACK(on_decide_destination_cb));
    connect("failed", G_CALLBACK(on_failed_cb));
    connect("finished", G_CALLBACK(on_finished_cb));
}

}  // namespace

void attach_downloads(WebKitWebContext* context) {
    // The default context lives as long as the process, so the handler is never disconnected.
    g_signal_connect_data(context, "download-started", G_CALLBACK(on_download_started_cb), nullptr, nullptr,
                          GConnectFlags{});
}

}  // namespace host::detail

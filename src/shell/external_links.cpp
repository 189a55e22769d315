/*
 * Both entry points end in schedule_open_url. It posts the opening to the main thread and logs to
 * stderr when either posting or opening fails.
 */
#include "shell/external_links.h"

#include "host/base/log_stderr.h"
#include "host/opener/opener.h"

namespace kiru {
namespace {

void open_url_on_main_thread(const std::string& url) {
    auto opened = host::opener::open_with_default_program(url);
    if (!opened) host::log_stderr("[kiru] opener.open_url failed: " + opened.error().message + "\n");
}

}  // namespace

void handle_new_window(const host::App& app, const host::url::Url& requested) {
    // Other schemes are dropped without a log; the URL is serialized again through href.
    if (requested.scheme() == "http" || requested.scheme() == "https") {
        schedule_open_url(app, requested.href());
    }
}

void schedule_open_url(const host::App& app, std::string url) {
    // The lambda owns the string, so the task does not depend on the caller's copy.
    auto posted = app.post_main_thread_task([url = std::move(url)] { open_url_on_main_thread(url); });
    if (!posted) host::log_stderr("[kiru] schedule open_url failed: " + posted.error().message + "\n");
}

}  // namespace kiru

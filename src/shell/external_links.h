#pragma once

#include <string>

#include "host/core/app.h"
#include "host/url/url.h"

namespace kiru {

// The main window's answer to a page asking for a new window: http and https
// addresses open in the system's default browser; no window is ever made.
void handle_new_window(const host::App& app, const host::url::Url& requested);

// Opens `url` with the default browser on the main thread; failures are logged.
void schedule_open_url(const host::App& app, std::string url);

}  // namespace kiru

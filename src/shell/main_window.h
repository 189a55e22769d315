#pragma once

#include "host/base/result.h"
#include "host/core/app.h"
#include "host/url/url.h"

namespace kiru {

// The set-up step, run once when the event loop is ready: opens the main
// window on the site and starts the version check.
host::Result<void> setup_app(const host::App& app);

// The main window on `site`, with the client's user agent, page scripts and handlers.
[[nodiscard]] host::WindowSettings main_window_settings(const host::App& app, const host::url::Url& site);

}  // namespace kiru

#pragma once

#include "host/core/app.h"

namespace kiru {

// Main-thread task: locks the main window's page and shows the update window
// over it (or brings it back to the front when it is already open).
void show_update_window(const host::App& app);

// The frameless, always-on-top update window on the embedded update page.
[[nodiscard]] host::WindowSettings update_window_settings();

// Covers the main window's current page with a blocking layer; focusing the
// main window afterwards raises the update window.
void lock_main_window(const host::App& app);

}  // namespace kiru

#pragma once

#include <string_view>

namespace kiru {

// Initialization scripts of the main window, run in its main frame before
// the site's own scripts, in this order. Both talk to the native side
// through the page-global object `window.__HOST__` and its `core.invoke`.

// Routes the page's print call through the command `print_page`, falling
// back to the page's own print when that fails or the bridge is missing.
[[nodiscard]] std::string_view print_patch_script();

// Sends clicks on http and https links that open a new window to the
// command `open_external_url`, so they open in the system browser.
[[nodiscard]] std::string_view link_patch_script();

}  // namespace kiru

#pragma once

#include <string_view>

namespace host::opener {

// The external-opener service's link script, for the main frame of every
// page: hands clicks that ask for a new window, or are made with Ctrl or
// Shift, on http, https, mailto and tel links to "plugin:opener|open_url".
// It listens on the window in the bubble phase, so a capture-phase listener
// of the page that prevents the default action takes precedence.
[[nodiscard]] std::string_view link_script();

// The service's page API: adds `window.__HOST__.opener` with `openUrl`,
// `openPath` and `revealItemInDir` when the page-global object exists.
[[nodiscard]] std::string_view page_api_script();

}  // namespace host::opener

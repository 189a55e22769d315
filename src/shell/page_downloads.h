#pragma once

#include "host/core/window.h"

namespace kiru {

// The main window's download handler: every download goes into the
// Downloads folder under a free name; when one ends, the folder is shown and
// the page is told the outcome through its showMessage function.
bool handle_download_event(const host::WebviewWindow& webview, host::DownloadEvent& event);

}  // namespace kiru

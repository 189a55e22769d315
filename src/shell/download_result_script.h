#pragma once

#include <string>

namespace kiru {

// The script that tells the main window's page how a download ended, through
// the page's own `showMessage` function (a global name or a property of the
// window); without one it does nothing.
[[nodiscard]] std::string download_result_script(bool success);

}  // namespace kiru

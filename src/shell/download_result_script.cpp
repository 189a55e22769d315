/*
 * Builds a one-shot page script that shows one of two fixed messages, chosen by `success`.
 */
#include "shell/download_result_script.h"

#include <string_view>

#include "host/base/json_quote.h"

namespace kiru {

std::string download_result_script(bool success) {
    const std::string_view message = success ? "下载完成" : "下载失败，请重试";
    // The message goes through json_quote, so it lands in the script as a single string literal.
    return "(function(){\n\t\t\tvar m = " + host::json_quote(message) +
           ";\n\t\t\tif (typeof showMessage === 'function') {\n\t\t\t\tshowMessage(m);\n\t\t\t} else if (typeof "
           "window.showMessage === 'function') {\n\t\t\t\twindow.showMessage(m);\n\t\t\t}\n\t\t})();";
}

}  // namespace kiru

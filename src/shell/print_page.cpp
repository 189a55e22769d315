/*
 * Always fails: an error when the main window is missing, otherwise the marker that makes the page
 * print itself.
 */
#include "shell/print_page.h"

namespace kiru {

host::Result<void> print_page(const host::App& app) {
    if (!app.find_webview_window("main")) return host::make_error("main window not found");
    return host::make_error("use_js_print");
}

}  // namespace kiru

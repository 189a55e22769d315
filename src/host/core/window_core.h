#pragma once

// The native side of one web-view window. Internal to the framework; every
// member but the label is touched on the main thread only.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "host/core/gobject_ptr.h"
#include "host/core/window.h"

namespace host::detail {

struct AppCore;

// Holds a window that the user may not resize at `size`. GTK would size such a
// window to its child's natural size, and a web view's natural size follows
// its page's contents, so the window is sized through hints instead.
void hold_window_size(GtkWindow* window, LogicalSize size);

// How far the main frame's document is, for the scripts the program runs in it.
enum class DocumentState {
    Loading,    // a load has started and has not committed its document yet
    Committed,  // committed, and the parser has not made its root element yet
    Ready,      // scripts run at once
};

struct WindowCore {
    std::shared_ptr<AppCore> app;
    const std::string label;

    GtkWindow* window = nullptr;  // null once destroyed
    WebKitWebView* webview = nullptr;
    GObjectPtr<WebKitUserContentManager> content_manager;
    bool resizable = true;

    std::vector<WindowEventListener> listeners;
    NewWindowHandler new_window_handler;
    DownloadHandler download_handler;
    // Event names the current page listens for, with the listener ids.
    std::map<std::string, std::set<std::uint64_t>, std::less<>> page_listeners;

    // A new window's first document is still to come.
    DocumentState document = DocumentState::Loading;
    // Scripts asked for before the document was ready, in order.
    std::vector<std::string> queued_scripts;
    // The wait for the committed document's root element.
    GObjectPtr<GCancellable> root_wait;

    std::vector<SignalConnection> connections;

    WindowCore(std::shared_ptr<AppCore> owner, std::string name) : app(std::move(owner)), label(std::move(name)) {}
};

// Runs `script` in the main world of the main frame; the result is not awaited.
void evaluate_in_page(WebKitWebView* webview, const std::string& script);

// Runs `script` in the current document at once. While a load has not yet
// committed its document, or the committed one has no root element yet, the
// script waits and then runs in that document; a load that ends without
// committing leaves it to the document still shown.
void run_page_script(WindowCore& core, std::string script);

// Follows the main frame's loads for run_page_script.
void track_document(WindowCore& core, WebKitLoadEvent event);

// The window whose web view this is, or null.
[[nodiscard]] std::shared_ptr<WindowCore> window_of(WebKitWebView* webview);

// Builds the web view into `core`; main thread only.
void create_webview(const std::shared_ptr<WindowCore>& core, const WindowSettings& settings);

// The program's own scheme (app_origin.h), registered once on the shared web context.
void register_app_scheme(WebKitWebContext* context, const std::shared_ptr<AppCore>& app);

// The command bridge of one web view's content manager.
void attach_bridge(const std::shared_ptr<WindowCore>& core);

void attach_downloads(WebKitWebContext* context);

// Script for the main world that hands `event` with its payload to the page's listeners.
[[nodiscard]] std::string event_dispatch_script(std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace host::detail

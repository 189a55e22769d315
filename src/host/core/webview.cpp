/*
 * Builds each window's WebKit web view and wires its signals. create_webview makes the settings
 * and a per-window content manager and adds the page scripts in a fixed order. It tags the view
 * with a weak_ptr to its WindowCore so that window_of can find the core, then connects the signal
 * handlers before attach_bridge. The handlers refuse new windows while reporting their address,
 * clear page listeners on each commit, and turn attachments and unsupported types into downloads.
 */
#include <libsoup/soup.h>

#include "host/core/app_core.h"
#include "host/base/json_quote.h"
#include "host/core/scripts.h"
#include "host/core/window_core.h"

namespace host::detail {

namespace {

// Key of the object data that holds the weak_ptr<WindowCore> read by window_of.
constexpr const char* window_key = "host-window-core";

void add_top_frame_script(WebKitUserContentManager* manager, const std::string& source) {
    // Top frame only, at document start, with no allow or block lists.
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);
}

// Bootstrap, global API scripts, the window's own scripts, then the services'.
void add_page_scripts(WebKitUserContentManager* manager, const AppCore& app, const WindowSettings& settings) {
    const CompiledConfig& config = app.context->config;
    // Appends a call to the embedded bootstrap, so the source ends with (<quoted invoke_key>,
    // true); when the global API is on, or with false otherwise.
    add_top_frame_script(manager, std::string(page_api_js) + "(" + json_quote(app.invoke_key) + ", " +
                                      (config.global_page_api ? "true" : "false") + ");");
    if (config.global_page_api) {
        for (const std::string& script : app.context->page_api_scripts) add_top_frame_script(manager, script);
    }
    // Added before the window's and plugins' scripts, so those scripts run with Object.prototype
    // already frozen.
    if (config.freeze_prototype) add_top_frame_script(manager, "Object.freeze(Object.prototype);");
    for (const std::string& script : settings.initialization_scripts) add_top_frame_script(manager, script);
    for (const Plugin& plugin : app.plugins) {
        for (const std::string& script : plugin.page_scripts) add_top_frame_script(manager, script);
    }
    // The relay goes into the isolated bridge_world rather than the page's main world, so the
    // page's scripts cannot reach its globals.
    WebKitUserScript* relay = webkit_user_script_new_for_world(
        std::string(bridge_relay_js).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, relay);
    webkit_user_script_unref(relay);
}

GdkRGBA to_gdk(Rgba colour) {
    // Each 0–255 channel maps to 0.0–1.0; for example, 255 becomes 1.0 and 51 becomes 0.2.
    return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

// The signal data is read as a pointer to shared_ptr<WindowCore>, matching the core passed to
// connect_signal in create_webview.
WindowCore& core_of(gpointer data) { return **static_cast<std::shared_ptr<WindowCore>*>(data); }

// Every new window is refused; the handler only learns where it would have gone.
// An address that does not parse (window.open('') asks with an empty one) has
// nowhere to go, so it is refused without a trace.
GtkWidget* on_create_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    WindowCore& core = core_of(data);
    // Without a handler there is nothing to report; returning nullptr refuses the window.
    if (!core.new_window_handler) return nullptr;
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    if (uri == nullptr) return nullptr;
    auto parsed = url::parse(uri);
    if (!parsed) return nullptr;
    // Copied before the call, so the handler may replace new_window_handler while it runs.
    const NewWindowHandler handler = core.new_window_handler;
    handler(*parsed);
    return nullptr;
}

void on_load_changed_cb(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    WindowCore& core = core_of(data);
    // A new document has none of the old one's listeners.
    if (event == WEBKIT_LOAD_COMMITTED) core.page_listeners.clear();
    track_document(core, event);
}

bool is_attachment(WebKitURIResponse* response) {
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (headers == nullptr) return false;
    char* disposition = nullptr;
    const bool found = soup_message_headers_get_content_disposition(headers, &disposition, nullptr);
    // Only a disposition equal to "attachment", compared case-insensitively, counts; "inline" or a
    // missing header does not.
    const bool attachment = found && disposition != nullptr && g_ascii_strcasecmp(disposition, "attachment") == 0;
    g_free(disposition);
    return attachment;
}

gboolean on_decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Returning FALSE leaves navigation and new-window decisions to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(response_decision);
    // Attachments and types the view cannot display are downloaded instead of shown. Returning
    // TRUE tells WebKit the decision has been made.
    if (is_attachment(response) || !webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    return FALSE;
}

}  // namespace

std::shared_ptr<WindowCore> window_of(WebKitWebView* webview) {
    if (webview == nullptr) return nullptr;
    auto* weak = static_cast<std::weak_ptr<WindowCore>*>(g_object_get_data(G_OBJECT(webview), window_key));
    // Null for a view without the tag or once its core is gone.
    return weak != nullptr ? weak->lock() : nullptr;
}

void create_webview(const std::shared_ptr<WindowCore>& core, const WindowSettings& settings) {
    WebKitSettings* web_settings = webkit_settings_new();
    // Lets window.open reach the create signal, where on_create_cb refuses it and reports the
    // address.
    webkit_settings_set_javascript_can_open_windows_automatically(web_settings, TRUE);
    if (settings.user_agent) webkit_settings_set_user_agent(web_settings, settings.user_agent->c_str());

    core->content_manager = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    // Scripts are added before the view exists, so the first document already receives them.
    add_page_scripts(core->content_manager.get(), *core->app, settings);

    core->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", webkit_web_context_get_default(),
                                                 "settings", web_settings, "user-content-manager",
                                                 core->content_manager.get(), nullptr));
    g_object_unref(web_settings);
    // The weak_ptr does not keep the core alive; GObject deletes it together with the view.
    g_object_set_data_full(G_OBJECT(core->webview), window_key, new std::weak_ptr<WindowCore>(core),
                           [](gpointer weak) { delete static_cast<std::weak_ptr<WindowCore>*>(weak); });

    // Transparency takes precedence over background_color when both are set.
    if (settings.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(core->webview, &clear);
    } else if (settings.background_color) {
        const GdkRGBA colour = to_gdk(*settings.background_color);
        webkit_web_view_set_background_color(core->webview, &colour);
    }

    core->connections.push_back(connect_signal(core->webview, "create", G_CALLBACK(on_create_cb), core));
    core->connections.push_back(connect_signal(core->webview, "load-changed", G_CALLBACK(on_load_changed_cb), core));
    core->connections.push_back(
        connect_signal(core->webview, "decide-policy", G_CALLBACK(on_decide_policy_cb), core));
    attach_bridge(core);
}

}  // namespace host::detail

/*
 * Serves the app's own URI scheme from the embedded assets. register_app_scheme installs
 * on_request_cb with a heap weak_ptr to the AppCore. Each request parses the URL, accepts only the
 * app origin, maps "/" to "/index.html" and looks the path up in the assets. A hit is answered
 * with 200 and a content type chosen by extension; anything else gets a plain-text 404.
 */
#include <string>

#include "host/core/app_core.h"
#include "host/core/app_origin.h"
#include "host/core/window_core.h"

namespace host::detail {

namespace {

std::string content_type_of(std::string_view path) {
    // Matched by suffix in table order. For example, "/app/main.js" ends with ".js" and gets
    // text/javascript, while an unlisted extension falls through to application/octet-stream.
    static constexpr std::pair<std::string_view, std::string_view> types[] = {
        {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".ico", "image/x-icon"}};
    for (const auto& [extension, type] : types) {
        if (path.ends_with(extension)) return std::string(type);
    }
    return "application/octet-stream";
}

void finish_with(WebKitURISchemeRequest* request, GBytes* body, int status, const char* reason,
                 const std::string& content_type) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// kiru://localhost/<path>: the embedded pages by exact path.
void on_request_cb(WebKitURISchemeRequest* request, gpointer data) {
    // lock() yields null once the AppCore is gone, which leads to the 404 branch.
    const std::shared_ptr<AppCore> app = static_cast<std::weak_ptr<AppCore>*>(data)->lock();
    auto address = url::parse(webkit_uri_scheme_request_get_uri(request));
    std::optional<std::string> page;
    std::string path;
    if (app && address && is_app_origin(*address) && app->context->assets) {
        path = address->pathname() == "/" ? "/index.html" : address->pathname();
        page = app->context->assets->get(path);
    }
    if (!page) {
        static constexpr char not_found[] = "Not Found";
        // Static bytes wrap the literal without copying; sizeof minus one leaves out the
        // terminating NUL.
        GBytes* body = g_bytes_new_static(not_found, sizeof not_found - 1);
        finish_with(request, body, 404, "Not Found", "text/plain");
        g_bytes_unref(body);
        return;
    }
    // The page moves to the heap so GBytes can point at its buffer without a copy. The free func
    // deletes the string when the last reference to the bytes goes.
    auto* owned = new std::string(std::move(*page));
    GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                              [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    finish_with(request, body, 200, "OK", content_type_of(path));
    g_bytes_unref(body);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const std::shared_ptr<AppCore>& app) {
    // The weak_ptr lets the handler be registered without keeping the AppCore alive; the destroy
    // notify frees it.
    webkit_web_context_register_uri_scheme(context, app_scheme, on_request_cb, new std::weak_ptr<AppCore>(app),
                                           [](gpointer weak) { delete static_cast<std::weak_ptr<AppCore>*>(weak); });
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), app_scheme);
}

}  // namespace host::detail

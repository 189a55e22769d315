#include <string>

#include <gio/gio.h>

#include "host/opener/opener.h"

namespace host::opener {
namespace {

// GIO launches by URI; a plain path becomes a file:// URI first.
std::string to_uri(std::string_view url_or_path) {
    std::string text(url_or_path);
    gchar* scheme = g_uri_parse_scheme(text.c_str());
    if (scheme) {
        g_free(scheme);
        return text;
    }
    GFile* file = g_file_new_for_path(text.c_str());
    gchar* uri = g_file_get_uri(file);
    std::string result(uri);
    g_free(uri);
    g_object_unref(file);
    return result;
}

}  // namespace

Result<void> open_with_default_program(std::string_view url_or_path) {
    const std::string uri = to_uri(url_or_path);
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        Error failure{error ? error->message : "no default program for " + uri};
        g_clear_error(&error);
        return failure;
    }
    return {};
}

}  // namespace host::opener

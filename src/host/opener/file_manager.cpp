#include <string>

#include <gio/gio.h>

#include "host/opener/opener.h"

namespace host::opener {
namespace {

constexpr int kCallTimeoutMs = 5000;

}  // namespace

Result<void> reveal_in_file_manager(const std::filesystem::path& file) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Error failure{std::string("no session bus: ") + (error ? error->message : "unknown error")};
        g_clear_error(&error);
        return failure;
    }
    GFile* location = g_file_new_for_path(file.c_str());
    gchar* uri = g_file_get_uri(location);
    const gchar* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
        nullptr, &error);
    g_free(uri);
    g_object_unref(location);
    g_object_unref(bus);
    if (!reply) {
        Error failure{std::string("file manager did not answer: ") + (error ? error->message : "unknown error")};
        g_clear_error(&error);
        return failure;
    }
    g_variant_unref(reply);
    return {};
}

}  // namespace host::opener

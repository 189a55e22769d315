/*
 * Asks the session bus's file manager to show a file selected, without blocking the caller.
 * reveal_in_file_manager packs the file's URI and the callback into a heap RevealCall. Ownership
 * of that RevealCall passes through g_bus_get to on_bus_cb, then through the ShowItems call to
 * on_shown_cb. Each callback takes it into a unique_ptr, so it is freed on every path. Either
 * callback reports a failure to `done`, and on_shown_cb reports success. The blocking overload
 * runs the same chain on a private main context until the callback has fired.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gio/gio.h>

#include "host/opener/opener.h"

namespace host::opener {
namespace {

constexpr int kCallTimeoutMs = 5000;

struct RevealCall {
    std::string uri;
    RevealDone done;
};

Error failure(const char* what, GError* error) {
    Error out{std::string(what) + (error ? error->message : "unknown error")};
    g_clear_error(&error);
    return out;
}

void on_shown_cb(GObject* source, GAsyncResult* result, gpointer data) {
    // This takes back the RevealCall that on_bus_cb released. It is deleted when this function
    // returns, after `done` has run.
    const std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (!reply) {
        call->done(failure("file manager did not answer: ", error));
        return;
    }
    g_variant_unref(reply);
    call->done({});
}

void on_bus_cb(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RevealCall> call(static_cast<RevealCall*>(data));
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (!bus) {
        call->done(failure("no session bus: ", error));
        return;
    }
    // ShowItems takes an array of URIs and a startup id. The null-terminated one-element array
    // fits the "^as" format, and the startup id is left empty.
    const gchar* uris[] = {call->uri.c_str(), nullptr};
    GVariant* arguments = g_variant_new("(^ass)", uris, "");
    // The RevealCall is released to on_shown_cb, which frees it. If it stayed in `call`, it would
    // be deleted when this function returns, while the call is still pending.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", arguments, nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, nullptr, on_shown_cb, call.release());
    g_object_unref(bus);
}

std::string file_uri(const std::filesystem::path& file) {
    GFile* location = g_file_new_for_path(file.c_str());
    gchar* uri = g_file_get_uri(location);
    std::string text(uri);
    g_free(uri);
    g_object_unref(location);
    return text;
}

}  // namespace

void reveal_in_file_manager(const std::filesystem::path& file, RevealDone done) {
    auto call = std::make_unique<RevealCall>(RevealCall{file_uri(file), std::move(done)});
    // Connecting may take a while the first time; it does not block either.
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus_cb, call.release());
}

Result<void> reveal_in_file_manager(const std::filesystem::path& file) {
    // GIO answers on the calling thread's own main context, so a private one
    // waits for this call alone and leaves the main loop's events where they are.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    std::optional<Result<void>> outcome;
    // The callback runs inside g_main_context_iteration on `context` and sets `outcome`, which
    // lives in this frame. For that reason the function loops until `outcome` is set and must not
    // return before then.
    reveal_in_file_manager(file, [&outcome](Result<void> shown) { outcome = std::move(shown); });
    while (!outcome) g_main_context_iteration(context, TRUE);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return std::move(*outcome);
}

}  // namespace host::opener

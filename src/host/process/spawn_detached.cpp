/*
 * Starts a program detached through g_spawn_async, searching PATH, and turns a failed start into
 * an Error carrying GLib's message.
 */
#include "host/process/spawn_detached.h"

#include <glib.h>

namespace host::process {

Result<void> spawn_detached(const std::vector<std::string>& argv) {
    std::vector<gchar*> args;
    args.reserve(argv.size() + 1);
    // g_spawn_async wants a null-terminated array of non-const strings. These pointers borrow from
    // `argv`, which outlives the call.
    for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
    args.push_back(nullptr);
    GError* error = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD, GLib reaps the child itself.
    const gboolean started = g_spawn_async(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH,
                                           nullptr, nullptr, nullptr, &error);
    if (!started) {
        Error failure{error ? error->message : "failed to start " + argv.front()};
        g_clear_error(&error);
        return failure;
    }
    return {};
}

}  // namespace host::process

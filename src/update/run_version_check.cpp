/*
 * Runs the start-up version check on its own thread: it logs any diagnostic line, stores a forced
 * update in the shared state under its lock, and then posts the update window to the main thread.
 */
#include "update/run_version_check.h"

#include "host/base/log_stderr.h"
#include "update/update_window.h"
#include "update/version_check.h"

namespace kiru {

bool store_pending_update(AppState& state, PendingUpdate update) {
    auto pending = state.pending_update.lock();
    if (!pending) return false;
    **pending = std::move(update);
    return true;
}

void run_version_check(const host::App& app, const host::url::Url& base) {
    VersionCheckOutcome outcome = check_for_forced_update(base, version_check_http_options());
    if (auto line = version_check_log_line(outcome)) host::log_stderr(*line);
    auto* forced = std::get_if<ForcedUpdate>(&outcome);
    // A failed lock also ends here, so a window is never posted without a stored record.
    if (!forced || !store_pending_update(app.lookup_managed_state<AppState>(), std::move(forced->update))) return;
    // Posted after the lock is released, so the update window always finds the record.
    (void)app.post_main_thread_task([app] { show_update_window(app); });
}

}  // namespace kiru

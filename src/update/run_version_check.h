#pragma once

#include "host/core/app.h"
#include "host/url/url.h"
#include "shell/app_state.h"

namespace kiru {

// The body of the version-check thread: one request to the site's version
// interface; a forced update is stored and the update window shown.
void run_version_check(const host::App& app, const host::url::Url& base);

// Replaces the stored record. False when the lock has failed: the update is
// then dropped silently and no window is shown.
[[nodiscard]] bool store_pending_update(AppState& state, PendingUpdate update);

}  // namespace kiru

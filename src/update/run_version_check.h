#pragma once

#include "host/core/app.h"
#include "host/url/url.h"

namespace kiru {

// The body of the version-check thread: one request to the site's version
// interface; a forced update is stored and the update window shown.
void run_version_check(const host::App& app, const host::url::Url& base);

}  // namespace kiru

#pragma once

#include <nlohmann/json.hpp>

#include "host/base/result.h"
#include "host/core/app.h"

namespace kiru {

// The texts of the pending update: {"title", "content", "button_title"}.
[[nodiscard]] host::Result<nlohmann::ordered_json> get_update_info(const host::App& app);

// 400 x 248 with the progress block, 400 x 220 without.
[[nodiscard]] host::Result<void> resize_update_window(const host::App& app, bool with_progress);

// Starts one installer download on a thread of its own; each call starts another.
[[nodiscard]] host::Result<void> start_update_download(const host::App& app);

}  // namespace kiru

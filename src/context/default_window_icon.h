#pragma once

#include <optional>

#include "context/program_icon.h"
#include "host/core/context.h"
#include "host/icon/icon_group.h"

namespace kiru {

// The main icon of `resources` (the program's own unless a test gives
// others) at the desktop's large-icon size, for windows that set no icon
// of their own. Any failure means no icon, and is not reported.
[[nodiscard]] std::optional<host::DefaultWindowIcon> load_default_window_icon(
    host::icon::IconResources resources = icon_resources());

}  // namespace kiru

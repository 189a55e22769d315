#pragma once

#include "host/base/result.h"
#include "host/core/app.h"

namespace kiru {

// Never prints: the page's print patch answers "use_js_print" by printing itself.
[[nodiscard]] host::Result<void> print_page(const host::App& app);

}  // namespace kiru

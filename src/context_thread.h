#pragma once

#include <memory>

#include "host/assets/embedded_assets.h"
#include "host/core/context.h"

namespace kiru {

// Builds the application context on a thread with an 8 MiB stack and waits
// for it; the calling thread does nothing else meanwhile.
[[nodiscard]] host::AppContext build_context_on_own_thread(
    std::unique_ptr<host::EmbeddedAssetTable> assets);

}  // namespace kiru

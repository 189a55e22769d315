#pragma once

#include <memory>

#include "host/assets/embedded_assets.h"
#include "host/core/context.h"

namespace kiru {

// Assembles the application context from the build's constants and the
// embedded pages. Runs once, on the context thread; every failure inside is
// fatal, since only the build's constants can cause one.
[[nodiscard]] host::AppContext build_context(std::unique_ptr<host::EmbeddedAssetTable> assets);

}  // namespace kiru

#pragma once

#include "host/assets/embedded_assets.h"

namespace kiru {

// The pages of pages/, each under "/" and its file name, as the build
// compiled them in. Defined by a source that the build generates.
[[nodiscard]] host::EmbeddedAssetTable embedded_asset_table();

}  // namespace kiru

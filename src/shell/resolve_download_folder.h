#pragma once

#include <filesystem>

#include "host/core/app.h"

namespace kiru {

// The Downloads folder for page downloads and the installer, created when missing.
[[nodiscard]] std::filesystem::path resolve_download_folder(const host::App& app);

}  // namespace kiru

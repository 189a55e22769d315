#pragma once

#include <filesystem>

#include "host/core/app.h"

namespace kiru {

// Shows `path` in the file manager on the main thread: a file selected in
// its folder, else the folder. Nothing is reported when every way fails.
void schedule_open_folder(const host::App& app, std::filesystem::path path);

// The cascade itself, on the calling thread.
void open_folder(const std::filesystem::path& path);

}  // namespace kiru

#pragma once

#include <filesystem>

#include "host/core/app.h"

namespace kiru {

// Shows `path` in the file manager on the main thread: a file selected in
// its folder, else the folder. Nothing is reported when every way fails.
void schedule_open_folder(const host::App& app, std::filesystem::path path);

// The cascade itself, for the main thread while the event loop runs: it
// returns at once, and the file manager's answer (or its 5 s timeout) goes on
// with the next ways from the loop, so the windows keep running meanwhile.
void open_folder(const std::filesystem::path& path);

// The same cascade on a thread that no loop serves: it waits for the file
// manager's answer where it is called.
void open_folder_and_wait(const std::filesystem::path& path);

}  // namespace kiru

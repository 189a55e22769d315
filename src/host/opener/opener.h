#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "host/base/result.h"
#include "host/core/plugin.h"

namespace host::opener {

// The external-opener service, registered under the name "opener": its link
// script for every page and its page commands "plugin:opener|open_url",
// "plugin:opener|open_path" and "plugin:opener|reveal_item_in_dir".
[[nodiscard]] Plugin plugin();

// Opens an address or a file with the desktop's default handler for it (for
// a folder: the file manager); an error when there is none or it fails.
Result<void> open_with_default_program(std::string_view url_or_path);

// Shows `file` selected in its folder through the session bus's file
// manager (org.freedesktop.FileManager1.ShowItems), which has 5 s to answer.
// Returns at once; `done` gets the outcome later from the calling thread's
// main context (on the main thread: the event loop), an error when no file
// manager answers.
using RevealDone = std::function<void(Result<void>)>;
void reveal_in_file_manager(const std::filesystem::path& file, RevealDone done);

// The same, waiting for the outcome on the calling thread: for a thread
// whose main context nothing runs.
Result<void> reveal_in_file_manager(const std::filesystem::path& file);

}  // namespace host::opener

#include "shell/open_folder.h"

#include <string>
#include <system_error>

#include "host/base/log_stderr.h"
#include "host/opener/opener.h"
#include "host/process/spawn_detached.h"

namespace kiru {
namespace {

namespace fs = std::filesystem;

// Reveals an existing regular file; anything else goes on to the folder.
bool reveal_file(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) return false;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return false;
    return host::opener::reveal_in_file_manager(absolute).ok();
}

fs::path folder_to_open(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return path;
    if (path.has_parent_path()) return path.parent_path();
    return path;
}

}  // namespace

void open_folder(const fs::path& path) {
    if (reveal_file(path)) return;
    const fs::path folder = folder_to_open(path);
    std::error_code error;
    (void)fs::status(folder, error);
    if (!error && host::opener::open_with_default_program(folder.string())) return;
    // The desktop's generic opener, started with the folder as its only argument.
    (void)host::process::spawn_detached({"xdg-open", folder.string()});
}

void schedule_open_folder(const host::App& app, fs::path path) {
    auto posted = app.post_main_thread_task([path] { open_folder(path); });
    if (!posted) {
        host::log_stderr("[kiru] schedule open folder failed: " + posted.error().message + "\n");
        open_folder(path);
    }
}

}  // namespace kiru

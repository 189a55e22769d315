#include "shell/open_folder.h"

#include <string>

#include "host/base/log_stderr.h"
#include "host/opener/opener.h"
#include "host/process/spawn_detached.h"
#include "shell/open_folder_plan.h"

namespace kiru {

namespace fs = std::filesystem;

void open_folder(const fs::path& path) {
    const OpenFolderPlan plan = plan_open_folder(path);
    if (plan.reveal && host::opener::reveal_in_file_manager(*plan.reveal)) return;
    if (plan.folder_exists && host::opener::open_with_default_program(plan.folder.string())) return;
    // The desktop's generic opener, started with the folder as its only argument.
    (void)host::process::spawn_detached({"xdg-open", plan.folder.string()});
}

void schedule_open_folder(const host::App& app, fs::path path) {
    auto posted = app.post_main_thread_task([path] { open_folder(path); });
    if (!posted) {
        host::log_stderr("[kiru] schedule open folder failed: " + posted.error().message + "\n");
        open_folder(path);
    }
}

}  // namespace kiru

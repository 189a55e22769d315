#include "shell/open_folder.h"

#include <string>

#include "host/base/log_stderr.h"
#include "host/opener/opener.h"
#include "host/process/spawn_detached.h"
#include "shell/open_folder_plan.h"

namespace kiru {

namespace fs = std::filesystem;

namespace {

// The steps after the reveal: the desktop's default handler for the folder,
// else its generic opener, started with the folder as its only argument.
void open_the_folder(const OpenFolderPlan& plan) {
    if (plan.folder_exists && host::opener::open_with_default_program(plan.folder.string())) return;
    (void)host::process::spawn_detached({"xdg-open", plan.folder.string()});
}

}  // namespace

void open_folder(const fs::path& path) {
    const OpenFolderPlan plan = plan_open_folder(path);
    if (!plan.reveal) {
        open_the_folder(plan);
        return;
    }
    host::opener::reveal_in_file_manager(*plan.reveal, [path](const host::Result<void>& shown) {
        // Read again: the folder may have changed while the file manager was asked.
        if (!shown) open_the_folder(plan_open_folder(path));
    });
}

void open_folder_and_wait(const fs::path& path) {
    const OpenFolderPlan plan = plan_open_folder(path);
    if (plan.reveal && host::opener::reveal_in_file_manager(*plan.reveal)) return;
    open_the_folder(plan);
}

void schedule_open_folder(const host::App& app, fs::path path) {
    auto posted = app.post_main_thread_task([path] { open_folder(path); });
    if (!posted) {
        host::log_stderr("[kiru] schedule open folder failed: " + posted.error().message + "\n");
        // No loop is left to deliver the file manager's answer.
        open_folder_and_wait(path);
    }
}

}  // namespace kiru

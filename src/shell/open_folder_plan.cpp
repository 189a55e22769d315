/*
 * Reads the filesystem once to plan how a path is shown: a file to reveal, the folder to open, and
 * whether that folder's status can be read.
 */
#include "shell/open_folder_plan.h"

#include <system_error>

namespace kiru {
namespace {

namespace fs = std::filesystem;

// Folders and symbolic links are not revealed; they go on to the folder step.
std::optional<fs::path> file_to_reveal(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow links, so a link to a file is not revealed.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error || !fs::is_regular_file(status)) return std::nullopt;
    fs::path absolute = fs::absolute(path, error);
    if (error) return std::nullopt;
    return absolute;
}

fs::path folder_to_open(const fs::path& path) {
    std::error_code error;
    if (fs::is_directory(path, error)) return path;
    // For example, "/d/a.txt" gives "/d", while a bare "a.txt" has no parent and is kept.
    if (path.has_parent_path()) return path.parent_path();
    return path;
}

}  // namespace

OpenFolderPlan plan_open_folder(const fs::path& path) {
    OpenFolderPlan plan{file_to_reveal(path), folder_to_open(path)};
    std::error_code error;
    (void)fs::status(plan.folder, error);
    // Any status error, a missing folder included, sets folder_exists false.
    plan.folder_exists = !error;
    return plan;
}

}  // namespace kiru

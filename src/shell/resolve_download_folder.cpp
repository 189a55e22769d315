/*
 * Collects the app-data directory, the USERPROFILE variable and a temporary directory, passes them
 * to choose_download_folder, and makes sure the chosen folder exists before returning it.
 */
#include "shell/resolve_download_folder.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include "shell/download_folder.h"

namespace kiru {

std::filesystem::path resolve_download_folder(const host::App& app) {
    std::optional<std::filesystem::path> app_data;
    if (auto dir = app.app_data_dir()) app_data = std::move(dir).value();
    std::optional<std::string> userprofile;
    if (const char* value = std::getenv("USERPROFILE")) userprofile = value;
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    // When the system reports no temporary directory, "/tmp" is used, so the chooser is always
    // given one.
    if (error) temp = "/tmp";
    std::filesystem::path folder = choose_download_folder(std::move(app_data), std::move(userprofile), temp);
    ensure_folder(folder);
    return folder;
}

}  // namespace kiru

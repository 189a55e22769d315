/*
 * Picks the download folder and creates it; callers do these in that order.
 */
#include "shell/download_folder.h"

#include <system_error>
#include <utility>

namespace kiru {

std::filesystem::path choose_download_folder(std::optional<std::filesystem::path> app_data_dir,
                                             std::optional<std::string> userprofile,
                                             const std::filesystem::path& temp_dir) {
    // The optionals are taken by value, so their contents are moved into the result.
    if (app_data_dir) return std::move(*app_data_dir) / "Downloads";
    if (userprofile) return std::filesystem::path(std::move(*userprofile)) / "Downloads";
    return temp_dir;
}

void ensure_folder(const std::filesystem::path& folder) {
    // The error_code overload keeps a failure from throwing.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
}

}  // namespace kiru

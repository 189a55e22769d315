#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kiru {

// The folder that every saved file goes into, by the first rule that yields
// a path: the application-data folder joined with "Downloads"; else the
// USERPROFILE value joined with "Downloads" (an empty value still counts as
// set and gives the relative "Downloads"); else the temporary folder itself.
[[nodiscard]] std::filesystem::path choose_download_folder(
    std::optional<std::filesystem::path> app_data_dir, std::optional<std::string> userprofile,
    const std::filesystem::path& temp_dir);

// Creates the folder and its missing parents. A failure is not reported: it
// shows up when the caller cannot create its file there.
void ensure_folder(const std::filesystem::path& folder);

}  // namespace kiru

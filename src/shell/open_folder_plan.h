#pragma once

#include <filesystem>
#include <optional>

namespace kiru {

// The ways open_folder tries for a path, read from the filesystem as it is now.
struct OpenFolderPlan {
    // An existing regular file, made absolute, to show selected in its folder.
    std::optional<std::filesystem::path> reveal;
    // What the default handler, or else the fallback program, is asked to open.
    std::filesystem::path folder;
    // False when the folder's attributes cannot be read: only the fallback is left.
    bool folder_exists = false;
};

[[nodiscard]] OpenFolderPlan plan_open_folder(const std::filesystem::path& path);

}  // namespace kiru

#pragma once

#include <filesystem>
#include <optional>

namespace kiru {

// The last named component of a path, skipping trailing separators and "."
// components ("a/b/" and "a/b/." give "b"); none when the path has no such
// component or ends in "..".
[[nodiscard]] std::optional<std::filesystem::path> path_file_name(const std::filesystem::path& path);

}  // namespace kiru

/*
 * Walks the components after the root, keeps the last one that is neither empty nor ".", and gives
 * none when that one is "..".
 */
#include "shell/path_file_name.h"

namespace kiru {

std::optional<std::filesystem::path> path_file_name(const std::filesystem::path& path) {
    std::optional<std::filesystem::path> last;
    for (const auto& component : path.relative_path()) {
        if (component.empty() || component == ".") continue;
        last = component;
    }
    if (last && *last == "..") return std::nullopt;
    return last;
}

}  // namespace kiru

#pragma once

#include <filesystem>

namespace kiru {

// A path in `folder` for `file_name` that names nothing yet: the plain name
// when it is free, else the first free one of "stem (1).ext" to
// "stem (10000).ext", else the plain name again (the caller then overwrites).
// Does not create the file. `file_name` is meant to be a plain name (see
// download_file_name); it is joined to the folder as it stands.
[[nodiscard]] std::filesystem::path unique_file_path(const std::filesystem::path& folder,
                                                     const std::filesystem::path& file_name);

}  // namespace kiru

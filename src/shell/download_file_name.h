#pragma once

#include <filesystem>
#include <optional>

namespace kiru {

// The name a requested download is saved under: the last component of the
// destination the web view proposes, or "download.bin" when there is none or
// it is not a plain name. The proposal comes from the site, so the result is
// always one component that stays inside the folder it is joined to.
[[nodiscard]] std::filesystem::path download_file_name(
    const std::optional<std::filesystem::path>& proposed_destination);

}  // namespace kiru

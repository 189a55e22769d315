#pragma once

#include <string>
#include <string_view>

namespace kiru {

// The name the installer is saved under: the last segment of the address's
// path, kept as written (no query, no fragment, percent escapes not
// decoded), or "KIRU-setup.exe" when that segment is empty, "." or "..", or
// the address does not parse. The result never contains a "/".
[[nodiscard]] std::string installer_file_name(std::string_view download_url);

}  // namespace kiru

#pragma once

#include <string>

#include "host/url/url.h"

namespace kiru {

// The name the installer is saved under: the last segment of the address's
// path, kept as the parser serialized it (no query, no fragment, percent
// escapes not decoded), or "KIRU-setup.exe" when that segment is empty, "."
// or "..". The result never contains a "/".
[[nodiscard]] std::string installer_file_name(const host::url::Url& download_url);

}  // namespace kiru

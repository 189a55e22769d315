#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/base/result.h"

namespace kiru {

// Sends one event to the pages; a failure to send is not the download's concern.
using UpdateEventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

struct InstallerFetchSettings {
    std::chrono::milliseconds head_timeout{600'000};
    // For every single read of the body; the body as a whole has no limit.
    std::chrono::milliseconds read_timeout{600'000};
    // Asked only once the response is known to carry the installer.
    std::function<std::filesystem::path()> download_folder;
    UpdateEventSink emit;
};

// Downloads the installer at `download_url` into the Downloads folder under
// a name of its own, sending "update-progress" on the way and a closing one
// at the end. A file once created stays on failure, with what was written.
// The request is for the address as the URL parser serializes it; one that
// does not parse fails as a request that cannot be sent.
[[nodiscard]] host::Result<std::filesystem::path> fetch_installer(std::string_view download_url,
                                                                  const InstallerFetchSettings& settings);

}  // namespace kiru

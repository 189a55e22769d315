#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/base/guarded.h"

namespace kiru {

// The record of a forced update, as the version check stored it.
struct PendingUpdate {
    std::string title;
    std::string content;
    std::string button_title;
    std::string download_url;
};

// The only state that the program's threads share; each member has its own
// lock and no code holds both at once.
struct AppState {
    host::Guarded<std::optional<PendingUpdate>> pending_update;
    // Page downloads in progress: source address (serialized URL) to chosen path.
    host::Guarded<std::unordered_map<std::string, std::filesystem::path>> downloads;
};

}  // namespace kiru

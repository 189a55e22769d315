#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kiru {

// The system's one capability: who may call the granted commands. Bare
// permission names belong to the system's own manifest "__app-acl__";
// "<manifest>:<permission or set>" names another manifest's.
struct AppCapability {
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
    bool local = false;
    std::vector<std::string> remote_urls;
    std::vector<std::string> permissions;
};

// The registrable domain of the maker's web site, a setting of the build.
[[nodiscard]] std::string_view maker_domain();

[[nodiscard]] AppCapability app_capability(std::string_view domain);

}  // namespace kiru

#include "update/installer_file_name.h"

namespace kiru {
namespace {

constexpr const char* kDefaultInstallerName = "KIRU-setup.exe";

}  // namespace

std::string installer_file_name(const host::url::Url& download_url) {
    const std::string path = download_url.pathname();
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "." and ".." would name the Downloads folder or its parent, not a file in it.
    if (name.empty() || name == "." || name == "..") return kDefaultInstallerName;
    return name;
}

}  // namespace kiru

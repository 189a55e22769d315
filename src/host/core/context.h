#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/acl/access_control.h"
#include "host/assets/embedded_assets.h"
#include "host/codec/semver.h"
#include "host/core/window.h"
#include "host/url/url.h"

namespace host {

enum class WebviewInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

// The configuration as the build compiled it in.
struct CompiledConfig {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;
    // Created on the first ready event, before the set-up hook runs.
    std::vector<WindowSettings> windows;
    // Exposes window.__HOST__ and the context's page-API scripts to pages.
    bool global_page_api = false;
    std::optional<std::string> csp;
    bool freeze_prototype = false;
    std::optional<url::Url> dev_url;
    // A folder of pages compiled in, or an address.
    std::variant<std::filesystem::path, url::Url> frontend_dist;
    std::vector<std::string> bundle_icons;
    WebviewInstallMode webview_install_mode = WebviewInstallMode::DownloadBootstrapper;
    // Inputs of the packaging step only; nothing reads them at run time.
    std::map<std::string, nlohmann::ordered_json> packaging;
    std::map<std::string, nlohmann::ordered_json> plugins;
};

struct PackageIdentity {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Set on every window that has no icon of its own.
struct DefaultWindowIcon {
    // Red, green, blue, alpha: width * height * 4 bytes, rows top to bottom without padding.
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct AppContext {
    CompiledConfig config;
    PackageIdentity package;
    std::optional<DefaultWindowIcon> default_window_icon;
    acl::AccessControlTable acl;
    // Served under the program's own scheme.
    std::unique_ptr<EmbeddedAssetTable> assets;
    // Added to every page after the bootstrap, when the global page API is on.
    std::vector<std::string> page_api_scripts;
};

}  // namespace host

/*
 * Builds the host configuration and package identity from compiled-in constants. A constant that
 * fails to parse is treated as fatal at startup rather than returned as an error, since it cannot
 * change at run time.
 */
#include "context/compiled_config.h"

#include "host/base/fatal.h"
#include "program/identity.h"

namespace kiru {
namespace {

// The development server's address; no window of this build loads it.
constexpr const char* kDevUrl = "http://127.0.0.1:1420/";

// The folder whose pages the build compiled in.
constexpr const char* kFrontendDist = "../src";

}  // namespace

host::CompiledConfig compiled_config() {
    host::CompiledConfig config;
    config.product_name = kProductName;
    config.version = kProgramVersion;
    config.identifier = kIdentifier;
    config.global_page_api = true;
    auto dev_url = host::url::parse(kDevUrl);
    // host::fatal does not return, so the value() below is reached only with a parsed address.
    if (!dev_url) host::fatal("invalid development address: " + dev_url.error().message);
    config.dev_url = std::move(dev_url).value();
    config.frontend_dist = std::filesystem::path(kFrontendDist);
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    config.webview_install_mode = host::WebviewInstallMode::DownloadBootstrapper;
    return config;
}

host::PackageIdentity package_identity() {
    // The program version must be valid semver. For example, "1.2.3" parses, while a malformed
    // string ends the process.
    auto version = host::parse_semver(kProgramVersion);
    if (!version) host::fatal("invalid package version: " + version.error().message);
    return host::PackageIdentity{
        .name = kProductName,
        .version = std::move(version).value(),
        .authors = "kiru",
        .description = "Kiru工具桌面客户端（WebView 壳）",
        .package_name = "client-kiru",
    };
}

}  // namespace kiru

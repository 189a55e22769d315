#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "host/base/result.h"
#include "host/core/app.h"
#include "update/installer_fetch.h"

namespace kiru {

// The body of an installer-download thread: downloads the installer into the
// Downloads folder, verifies its signature, opens it and ends the client.
// A failed download or verification is reported to the pages and the client
// keeps running, so that the page can try again.
void download_installer(host::App app, std::string download_url);

// What the download needs of the application, so that it can run without one.
struct InstallerDownloadSettings {
    InstallerFetchSettings fetch;
    std::function<host::Result<void>(const std::filesystem::path& installer)> open_installer;
    // Long enough for the page to show where the installer lies.
    std::chrono::milliseconds open_failure_pause{1'200};
    std::function<void()> exit_app;
};

void run_installer_download(std::string_view download_url, const InstallerDownloadSettings& settings);

}  // namespace kiru

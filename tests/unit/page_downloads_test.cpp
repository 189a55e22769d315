/*
 * Tests kiru::handle_download_event on a TestApp window. A DownloadRequested event gets its
 * destination filled in with a free name under XDG_DATA_HOME/com.kiru.test/Downloads, and the app
 * state's downloads map records the address with that path. A DownloadFinished without a path
 * drops the entry. SetUp points XDG_DATA_HOME at a temporary folder, and TearDown restores the old
 * value or unsets it.
 */
#include "shell/page_downloads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "temp_folder.h"
#include "test_app.h"

namespace {

namespace fs = std::filesystem;

host::url::Url parse_url(const char* text) {
    auto url = host::url::parse(text);
    EXPECT_TRUE(url.ok()) << text;
    return url.value();
}

// Downloads go under XDG_DATA_HOME, here a folder of the test's own.
class PageDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        // Left empty when the variable was unset, which makes TearDown unset it rather than set an
        // empty value.
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
        window_ = test_.add_window("main");
    }
    void TearDown() override { saved_ ? setenv("XDG_DATA_HOME", saved_->c_str(), 1) : unsetenv("XDG_DATA_HOME"); }

    [[nodiscard]] fs::path downloads() const { return data_.path() / "com.kiru.test" / "Downloads"; }

    fs::path request(const char* url, fs::path proposed) {
        host::DownloadEvent event = host::DownloadRequested{parse_url(url), std::move(proposed)};
        EXPECT_TRUE(kiru::handle_download_event(*window_, event));
        // The handler writes the chosen destination into the event itself, so it is read back from
        // the same variant.
        return std::get<host::DownloadRequested>(event).destination;
    }

    // A failed download, so that no folder is opened.
    void finish_failed(const char* url, std::optional<fs::path> path) {
        host::DownloadEvent event = host::DownloadFinished{parse_url(url), std::move(path), false};
        EXPECT_TRUE(kiru::handle_download_event(*window_, event));
    }

    [[nodiscard]] std::string recorded() const {
        auto map = test_.state().downloads.lock();
        // A failed lock yields this text, which AFailedLockLosesOnlyTheRecord expects.
        if (!map) return "lock failed";
        std::string text;
        // Only file names are printed, so the temporary folder's path does not enter the expected
        // strings.
        for (const auto& [url, path] : **map) text += url + " -> " + path.filename().string() + ";";
        return text;
    }

    TempFolder data_;
    TestApp test_;
    std::optional<host::WebviewWindow> window_;
    std::optional<std::string> saved_;
};

TEST_F(PageDownloads, ARequestGoesIntoTheDownloadsFolderUnderAFreeName) {
    const std::pair<fs::path, const char*> cases[] = {
        {"/home/u/Downloads/report.pdf", "report.pdf"},
        {"report.pdf", "report (1).pdf"},
        {"", "download.bin"},
        {"/home/u/", "u"},
        {"../../etc/passwd", "passwd"},
    };
    // Each destination is then created as a file, so a later request for the same name gets a
    // numbered one: "report.pdf", once report.pdf exists, becomes "report (1).pdf".
    for (const auto& [proposed, expected] : cases) {
        const fs::path destination = request("https://site.example/files/report.pdf", proposed);
        EXPECT_EQ(destination, downloads() / expected) << proposed;
        std::ofstream(destination).put('x');
    }
}

TEST_F(PageDownloads, TheSameAddressTwiceKeepsOneEntryWithTheSecondPath) {
    // The first file exists, so the second request becomes "a (1).zip" and replaces the entry for
    // the same address.
    std::ofstream(request("https://site.example/a.zip", "a.zip")).put('x');
    request("https://site.example/a.zip", "a.zip");
    EXPECT_EQ(recorded(), "https://site.example/a.zip -> a (1).zip;");
}

TEST_F(PageDownloads, AFinishWithoutAPathTakesTheEntryOutAndOneWithAPathLeavesIt) {
    request("https://site.example/a.zip", "a.zip");
    request("https://site.example/b.zip", "b.zip");
    finish_failed("https://site.example/a.zip", downloads() / "a.zip");
    finish_failed("https://site.example/b.zip", std::nullopt);
    finish_failed("https://site.example/never-requested.zip", std::nullopt);
    EXPECT_EQ(recorded(), "https://site.example/a.zip -> a.zip;");
}

TEST_F(PageDownloads, AFailedLockLosesOnlyTheRecord) {
    fail_lock(test_.state().downloads);
    EXPECT_EQ(request("https://site.example/a.zip", "a.zip"), downloads() / "a.zip");
    finish_failed("https://site.example/a.zip", std::nullopt);
    EXPECT_EQ(recorded(), "lock failed");
}

}  // namespace

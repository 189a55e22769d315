/*
 * Checks how kiru::choose_download_folder picks the download folder from the app data folder, the
 * user profile and a temporary folder, in that order. It also checks that kiru::ensure_folder
 * creates missing parents, accepts an existing folder, and returns without throwing when creation
 * fails.
 */
#include "shell/download_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_folder.h"

namespace {

struct Case {
    const char* what;
    std::optional<std::filesystem::path> app_data_dir;
    std::optional<std::string> userprofile;
    std::filesystem::path expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class ChooseDownloadFolder : public testing::TestWithParam<Case> {};

TEST_P(ChooseDownloadFolder, TakesTheFirstRuleThatYieldsAPath) {
    const Case& c = GetParam();
    // The temporary folder is returned as is, without Downloads appended.
    EXPECT_EQ(kiru::choose_download_folder(c.app_data_dir, c.userprofile, "/tmp"), c.expected);
}

// An empty profile string still selects the profile rule, which gives the relative path Downloads.
INSTANTIATE_TEST_SUITE_P(
    Table, ChooseDownloadFolder,
    testing::Values(
        Case{"app data wins over a profile", "/home/u/.local/share/com.kiru.client", "/home/u",
             "/home/u/.local/share/com.kiru.client/Downloads"},
        Case{"app data without a profile", "/data/com.kiru.client", std::nullopt, "/data/com.kiru.client/Downloads"},
        Case{"profile when app data is missing", std::nullopt, "/home/u", "/home/u/Downloads"},
        Case{"an empty profile still counts as set", std::nullopt, "", "Downloads"},
        Case{"the temporary folder itself when neither exists", std::nullopt, std::nullopt, "/tmp"}));

TEST(EnsureFolder, CreatesTheFolderWithItsParents) {
    TempFolder root;
    const auto folder = root.path() / "a" / "b" / "Downloads";
    kiru::ensure_folder(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A second call on the existing folder must leave it in place without failing.
    kiru::ensure_folder(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST(EnsureFolder, IgnoresAFailureToCreate) {
    TempFolder root;
    // A plain file where a parent folder should be makes creation fail.
    root.touch("file");
    const auto folder = root.path() / "file" / "Downloads";
    kiru::ensure_folder(folder);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace

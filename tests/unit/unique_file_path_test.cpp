#include "shell/unique_file_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

struct Case {
    const char* what;
    std::string file_name;
    std::vector<std::string> existing;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class UniqueFilePath : public testing::TestWithParam<Case> {};

TEST_P(UniqueFilePath, TakesTheFirstFreeName) {
    const Case& c = GetParam();
    TempFolder folder;
    for (const auto& name : c.existing) folder.touch(name);
    EXPECT_EQ(kiru::unique_file_path(folder.path(), c.file_name), folder.path() / c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UniqueFilePath,
    testing::Values(
        Case{"free plain name", "report.pdf", {}, "report.pdf"},
        Case{"taken plain name", "report.pdf", {"report.pdf"}, "report (1).pdf"},
        Case{"only the last extension", "archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
        Case{"leading dot only", ".profile", {".profile"}, ".profile (1)"},
        Case{"trailing dot kept", "notes.", {"notes."}, "notes (1)."},
        Case{"no extension", "readme", {"readme"}, "readme (1)"},
        Case{"dots inside a leading-dot name", ".config.json", {".config.json"}, ".config (1).json"},
        Case{"free number between taken ones",
             "report.pdf",
             {"report.pdf", "report (1).pdf", "report (2).pdf", "report (4).pdf"},
             "report (3).pdf"},
        Case{"taken numbers of another name do not count", "a.txt", {"a.txt", "b (1).txt"}, "a (1).txt"},
        Case{"parent component gives the default stem", "..", {}, "download (1)"},
        Case{"empty name gives the default stem", "", {}, "download (1)"},
        Case{"non-UTF-8 bytes pass through when free", "\xff\xfe.bin", {}, "\xff\xfe.bin"},
        Case{"non-UTF-8 bytes kept around the counter", "caf\xe9.t\xfft", {"caf\xe9.t\xfft"},
             "caf\xe9 (1).t\xfft"}));

TEST(UniqueFilePathTaken, AFolderOccupiesTheName) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "data.zip");
    EXPECT_EQ(kiru::unique_file_path(folder.path(), "data.zip"), folder.path() / "data (1).zip");
}

TEST(UniqueFilePathTaken, ADanglingLinkOccupiesTheName) {
    TempFolder folder;
    TempFolder elsewhere;
    std::filesystem::create_symlink(elsewhere.path() / "missing.txt", folder.path() / "x.txt");
    EXPECT_EQ(kiru::unique_file_path(folder.path(), "x.txt"), folder.path() / "x (1).txt");
}

TEST(UniqueFilePathTaken, WhenEveryNumberIsTakenThePlainNameIsReused) {
    TempFolder folder;
    folder.touch("setup.exe");
    for (int n = 1; n <= 10000; ++n) folder.touch("setup (" + std::to_string(n) + ").exe");
    EXPECT_EQ(kiru::unique_file_path(folder.path(), "setup.exe"), folder.path() / "setup.exe");

    std::filesystem::remove(folder.path() / "setup (10000).exe");
    EXPECT_EQ(kiru::unique_file_path(folder.path(), "setup.exe"), folder.path() / "setup (10000).exe");
}

}  // namespace

/*
 * Checks kiru::download_file_name, which reduces a path proposed for a download to the name to
 * save under, and checks that passing that name to kiru::unique_file_path keeps every saved file
 * directly inside the download folder. The table shows that only the last plain component is kept.
 * An absent, empty, dot, dot-dot or root-only result, or one containing NUL, falls back to
 * download.bin.
 */
#include "shell/download_file_name.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "shell/unique_file_path.h"
#include "temp_folder.h"

namespace {

using namespace std::string_literals;

struct Case {
    std::optional<std::filesystem::path> proposed;
    std::filesystem::path expected;
};

// Shows the proposal with its control and non-ASCII bytes escaped.
void PrintTo(const Case& c, std::ostream* os) {
    if (!c.proposed) {
        *os << "none";
        return;
    }
    *os << '"';
    // Printable ASCII 0x20..0x7e is written as is; any other byte becomes \xNN, so NUL prints as
    // \x00.
    for (unsigned char byte : c.proposed->native()) {
        if (byte >= 0x20 && byte < 0x7f) {
            *os << static_cast<char>(byte);
        } else {
            static constexpr char digits[] = "0123456789abcdef";
            *os << "\\x" << digits[byte >> 4] << digits[byte & 0xf];
        }
    }
    *os << '"';
}

class DownloadFileName : public testing::TestWithParam<Case> {};

TEST_P(DownloadFileName, KeepsOnlyAPlainLastComponent) {
    const Case& c = GetParam();
    EXPECT_EQ(kiru::download_file_name(c.proposed), c.expected);
}

// Backslash is not a separator here, so ..\..\evil.exe stays one name. The s suffix keeps the
// embedded NULs, which a plain literal would cut off.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFileName,
    testing::Values(Case{"/home/u/Downloads/report.pdf", "report.pdf"}, Case{"report.pdf", "report.pdf"},
                    Case{"a/b/", "b"}, Case{"a/b/.", "b"}, Case{"../../etc/passwd", "passwd"},
                    Case{"..\\..\\evil.exe", "..\\..\\evil.exe"}, Case{std::nullopt, "download.bin"},
                    Case{"", "download.bin"}, Case{".", "download.bin"}, Case{"..", "download.bin"},
                    Case{"/", "download.bin"}, Case{"x/..", "download.bin"}, Case{"a/b/../..", "download.bin"},
                    Case{"evil\0/../x"s, "x"}, Case{"a/evil\0name"s, "download.bin"}));

// Whatever the site proposes, the file is created directly in the folder.
TEST(DownloadFileName, TheSavedFileStaysInsideTheFolder) {
    TempFolder root;
    const auto folder = root.path() / "Downloads";
    std::filesystem::create_directory(folder);
    std::filesystem::create_directory(root.path() / "outside");
    // A dangling link named planted.txt points into outside. Writing through it would create a
    // file there, which the final emptiness check catches.
    std::filesystem::create_symlink(root.path() / "outside" / "planted.txt", folder / "planted.txt");
    const std::optional<std::filesystem::path> proposals[] = {
        std::nullopt, "", ".", "..", "/", "../outside/escape.txt", "../../etc/passwd", "/etc/passwd",
        root.path() / "outside" / "abs.txt", "x/../..", "planted.txt", "a/evil\0name"s};
    for (const auto& proposed : proposals) {
        const auto saved = kiru::unique_file_path(folder, kiru::download_file_name(proposed));
        // Each proposal is actually written, so a path resolving elsewhere would leave a file
        // outside the folder.
        ASSERT_TRUE(std::ofstream(saved).put('x')) << saved;
        EXPECT_EQ(std::filesystem::canonical(saved).parent_path(), std::filesystem::canonical(folder)) << saved;
    }
    EXPECT_TRUE(std::filesystem::is_empty(root.path() / "outside"));
}

}  // namespace

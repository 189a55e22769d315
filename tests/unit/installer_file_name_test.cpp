/*
 * Checks kiru::installer_file_name against a table of download addresses: each address must parse
 * with host::url::parse, and the name taken from the parsed URL must equal the row's expected
 * text. The rows show that the name is the last path segment as the parser serializes it, with
 * percent-encoding kept and query and fragment ignored. An empty or dot-only last segment, or no
 * path at all, gives KIRU-setup.exe.
 */
#include "update/installer_file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Row {
    const char* url;
    const char* name;
};

class InstallerFileName : public ::testing::TestWithParam<Row> {};

TEST_P(InstallerFileName, IsTheLastPathSegmentAsSerialized) {
    const auto url = host::url::parse(GetParam().url);
    ASSERT_TRUE(url.ok()) << GetParam().url;
    EXPECT_EQ(kiru::installer_file_name(*url), GetParam().name) << GetParam().url;
}

// In an https address a backslash splits segments like a slash, and "%2e%2e" counts as a dot
// segment, so that path ends empty and the fallback name is used.
INSTANTIATE_TEST_SUITE_P(
    Addresses, InstallerFileName,
    ::testing::Values(Row{"https://dl.kiru.example/files/KIRU-setup-0.3.0.exe", "KIRU-setup-0.3.0.exe"},
                      Row{"https://dl.kiru.example/files/KIRU-setup.exe?token=a/b.exe#part/c", "KIRU-setup.exe"},
                      Row{"https://dl.kiru.example/files/KIRU%20setup%5B1%5D.exe", "KIRU%20setup%5B1%5D.exe"},
                      // An encoded slash is a character of the name, not a folder.
                      Row{"https://dl.kiru.example/files/..%2F..%2Fevil.exe", "..%2F..%2Fevil.exe"},
                      Row{"https://dl.kiru.example/files/", "KIRU-setup.exe"},
                      Row{"https://dl.kiru.example", "KIRU-setup.exe"},
                      Row{"https://dl.kiru.example/download", "download"},
                      Row{"https://dl.kiru.example/a\\b\\setup.exe", "setup.exe"},
                      Row{"https://dl.kiru.example/files/安装.exe", "%E5%AE%89%E8%A3%85.exe"},
                      Row{"https://dl.kiru.example/files/KIRU setup.exe", "KIRU%20setup.exe"},
                      Row{"https://dl.kiru.example/files/%2e%2e", "KIRU-setup.exe"},
                      Row{"x:folder/..", "KIRU-setup.exe"},
                      Row{"x:.", "KIRU-setup.exe"}));

}  // namespace

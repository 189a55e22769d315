/*
 * Checks the JavaScript injected into pages: each script from the print and link patches, the
 * opener plugin and download_result_script must pass node --check and contain its fixed names and
 * texts. The inline script of pages/update.html is checked the same way, and a last test shows
 * that the checker can fail.
 */
#include "shell/page_scripts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "host/opener/opener_scripts.h"
#include "shell/download_result_script.h"
#include "temp_folder.h"

namespace {

struct Script {
    const char* name;
    std::string_view text;
    std::vector<std::string_view> required;
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// True when node accepts the text as a script; node's own messages go to the
// test's output.
bool passes_syntax_check(std::string_view text) {
    TempFolder folder;
    const auto file = folder.path() / "script.js";
    // The temporary stream closes at the end of this statement, so the text is flushed before node
    // reads the file.
    std::ofstream(file) << text;
    // KIRU_NODE is the node executable path, quoted for the shell; a zero status means node exited
    // with success.
    const std::string command = std::string("'") + KIRU_NODE + "' --check '" + file.string() + "'";
    return std::system(command.c_str()) == 0;
}

// Built once at namespace scope, because Script keeps only a string_view and needs the text to
// outlive the tests.
const std::string download_done_script = kiru::download_result_script(true);
const std::string download_failed_script = kiru::download_result_script(false);

class PageScript : public testing::TestWithParam<Script> {};

TEST_P(PageScript, IsValidJavaScript) { EXPECT_TRUE(passes_syntax_check(GetParam().text)); }

// The names and texts that the native side, the site and the logs rely on.
TEST_P(PageScript, CarriesItsFixedNamesAndTexts) {
    for (auto required : GetParam().required) {
        // A plain substring search, so each required text must appear exactly as written, quotes
        // included.
        EXPECT_NE(GetParam().text.find(required), std::string_view::npos) << required;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PageScript,
    testing::Values(
        Script{"print_patch",
               kiru::print_patch_script(),
               {"window.__kiruPrintPatched", "/KIRUClient/i", "window.__HOST__", "'print_page'",
                "'[kiru] print_page failed, fallback to window.print'"}},
        Script{"link_patch",
               kiru::link_patch_script(),
               {"window.__kiruLinkPatched", "/KIRUClient/i", "window.__HOST__", "'open_external_url'",
                "'[kiru] open_external_url failed'", "'a[href]'"}},
        Script{"opener_link", host::opener::link_script(), {"window.__HOST__", "'plugin:opener|open_url'"}},
        Script{"opener_page_api",
               host::opener::page_api_script(),
               {"window.__HOST__.opener", "'plugin:opener|open_url'", "'plugin:opener|open_path'",
                "'plugin:opener|reveal_item_in_dir'"}},
        Script{"download_done", download_done_script, {"showMessage(m)"}},
        Script{"download_failed", download_failed_script, {"window.showMessage(m)"}}));

TEST(UpdatePage, ItsInlineScriptIsValidJavaScript) {
    std::ifstream file(std::string(KIRU_PAGES_DIR) + "/update.html");
    ASSERT_TRUE(file) << "pages/update.html is missing";
    const std::string page((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Only the text between the first opening script tag and the first closing one is checked.
    const auto open = page.find("<script>");
    const auto close = page.find("</script>");
    ASSERT_NE(open, std::string::npos);
    ASSERT_NE(close, std::string::npos);
    // 8 is the length of "<script>", so the slice starts after the tag and stops before
    // "</script>".
    EXPECT_TRUE(passes_syntax_check(std::string_view(page).substr(open + 8, close - open - 8)));
}

TEST(SyntaxCheck, RejectsABrokenScript) { EXPECT_FALSE(passes_syntax_check("(function () {")); }

}  // namespace

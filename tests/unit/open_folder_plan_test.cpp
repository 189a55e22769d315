/*
 * Tests kiru::plan_open_folder on paths inside a fresh temporary folder holding a file, a link to
 * it and a dangling link. Each case moves the current folder there so that relative paths resolve
 * inside it. It then checks the path to reveal, the folder to open and whether that folder exists.
 * In this table only an existing regular file is revealed; other paths fall back to their parent
 * or to the path itself.
 */
#include "shell/open_folder_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every case runs inside a folder holding a/report.pdf, a/link (to it),
// a/dangling (to nothing) and nothing else; `absolute` puts that folder in
// front of the path and of the expected folder.
struct Case {
    const char* what;
    std::string path;
    bool absolute;
    std::optional<std::string> reveal;  // always absolute
    std::string folder;
    bool folder_exists;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

// Runs a test with the current folder moved into `folder`, and back after.
class InFolder {
public:
    // The old current folder is read in the initializer, before the body changes it.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

class PlanOpenFolder : public testing::TestWithParam<Case> {};

TEST_P(PlanOpenFolder, ChoosesWhatToRevealAndWhichFolderToOpen) {
    const Case& c = GetParam();
    TempFolder root;
    fs::create_directory(root.path() / "a");
    root.touch("a/report.pdf");
    fs::create_symlink(root.path() / "a/report.pdf", root.path() / "a/link");
    fs::create_symlink(root.path() / "a/missing", root.path() / "a/dangling");
    // Declared after root, so it is destroyed first and leaves the temporary folder before that
    // folder is removed.
    const InFolder inside(root.path());
    const auto placed = [&](const std::string& p) { return c.absolute ? root.path() / p : fs::path(p); };

    const kiru::OpenFolderPlan plan = kiru::plan_open_folder(placed(c.path));
    if (c.reveal) {
        // Compared with an absolute path even for relative input, because the plan reveals by
        // absolute path.
        EXPECT_EQ(plan.reveal, root.path() / *c.reveal);
    } else {
        EXPECT_EQ(plan.reveal, std::nullopt);
    }
    EXPECT_EQ(plan.folder, placed(c.folder));
    EXPECT_EQ(plan.folder_exists, c.folder_exists);
}

// For example, the absolute "gone/report.pdf" has neither its file nor its parent, so the folder
// is root/gone and folder_exists is false.
INSTANTIATE_TEST_SUITE_P(
    Table, PlanOpenFolder,
    testing::Values(
        Case{"an existing file is revealed, its folder next", "a/report.pdf", true, "a/report.pdf", "a", true},
        Case{"a relative file is revealed by its absolute path", "a/report.pdf", false, "a/report.pdf", "a", true},
        Case{"a folder is opened itself", "a", true, std::nullopt, "a", true},
        Case{"a symbolic link is not revealed", "a/link", true, std::nullopt, "a", true},
        Case{"a dangling link opens its folder", "a/dangling", true, std::nullopt, "a", true},
        Case{"a file that is gone opens its parent", "a/gone.pdf", true, std::nullopt, "a", true},
        Case{"a parent that is gone too leaves only the fallback", "gone/report.pdf", true, std::nullopt, "gone",
             false},
        Case{"a name without a parent is its own folder", "gone.pdf", false, std::nullopt, "gone.pdf", false},
        Case{"an empty path leaves only the fallback", "", false, std::nullopt, "", false}));

}  // namespace

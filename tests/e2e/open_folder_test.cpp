// The folder cascade once the event loop has gone, run in this process with
// a session bus, a file manager and desktop openers of the test's own:
// posting fails, so the cascade runs on the calling thread, and with no loop
// to deliver the file manager's answer it waits for it there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "default_handler.h"
#include "file_manager.h"
#include "host/core/app_core.h"
#include "host/core/builder.h"
#include "recording_command.h"
#include "session_bus.h"
#include "shell/open_folder.h"
#include "temp_home.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

using Answers = FileManagerService::Answers;

TEST(OpenFolderOffTheLoop, WaitsOnItsOwnThreadForTheFileManagerThenGoesOnTheNextWay) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok()) << home.error().message;
    auto bus = SessionBus::start(**home);
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    auto folder_handler = RecordingHandler::install(**home, {"inode/directory"});
    ASSERT_TRUE(folder_handler.ok()) << folder_handler.error().message;
    auto xdg_open = RecordingCommand::install(**home, "xdg-open");
    ASSERT_TRUE(xdg_open.ok()) << xdg_open.error().message;
    // This process stands for the client: its bus, its folders and its PATH
    // are the test's, before GIO first reads them.
    Environment env = (*home)->environment();
    env.merge((*bus)->environment()).merge(xdg_open->environment());
    for (const auto& [name, value] : env.variables()) setenv(name.c_str(), value.c_str(), 1);
    const fs::path folder = (*home)->root() / "Downloads";
    fs::create_directories(folder);
    const fs::path file = folder / "report.pdf";
    std::ofstream(file) << "report";
    const std::string file_uri = "file://" + file.string();

    host::AppBuilder builder;
    builder.app().core()->main.shut_down();

    struct Case {
        std::string name;
        std::optional<Answers> file_manager;  // none: no file manager on the bus
        bool shown;                           // else the folder goes to the default handler
    };
    // A file manager that never answers is last: it keeps its call to the end.
    const std::vector<Case> cases{
        {"no file manager", std::nullopt, false},
        {"a file manager that answers", Answers::AtOnce, true},
        {"a file manager that never answers", Answers::Never, false},
    };
    std::unique_ptr<FileManagerService> file_manager;
    size_t calls = 0;
    size_t opened = 0;
    for (const Case& c : cases) {
        file_manager.reset();
        if (c.file_manager) {
            auto started = FileManagerService::start(**home, **bus, *c.file_manager);
            ASSERT_TRUE(started.ok()) << c.name << ": " << started.error().message;
            file_manager = std::move(*started);
        }
        testing::internal::CaptureStderr();
        const auto began = std::chrono::steady_clock::now();
        std::thread worker([&] { kiru::schedule_open_folder(builder.app(), file); });
        worker.join();
        const auto took = std::chrono::steady_clock::now() - began;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[kiru] schedule open folder failed: runtime error: failed to send message to the webview\n")
            << c.name;

        // The file manager's part is over when the call returns. Each one
        // records into the same file of the home.
        if (c.file_manager) {
            const auto shown = file_manager->lines();
            EXPECT_EQ(shown.size(), ++calls) << c.name;
            ASSERT_FALSE(shown.empty()) << c.name;
            EXPECT_EQ(shown.back(), file_uri) << c.name;
        }
        if (c.file_manager == Answers::Never) {
            EXPECT_GE(took, std::chrono::seconds(4)) << c.name;
        }
        if (!c.shown) {
            ++opened;
            const auto lines = folder_handler->wait_for_lines(opened, 30s);
            ASSERT_TRUE(lines.has_value()) << c.name;
            EXPECT_EQ(lines->back(), folder.string()) << c.name;
        }
    }
    // Nothing was opened twice, and the generic opener was never needed.
    EXPECT_EQ(folder_handler->lines().size(), opened);
    EXPECT_TRUE(xdg_open->lines().empty());
}

}  // namespace
}  // namespace e2e

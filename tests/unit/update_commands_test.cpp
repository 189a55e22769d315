#include "update/update_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_app.h"
#include "update/run_version_check.h"

namespace {

// A reply as one text: the JSON of a success, or "error: " and the error's text.
template <class T>
std::string describe(const host::Result<T>& reply) {
    if (!reply) return "error: " + reply.error().message;
    if constexpr (std::is_void_v<T>) {
        return "null";
    } else {
        return reply.value().dump();
    }
}

struct StateCase {
    const char* name;
    std::function<void(kiru::AppState&)> prepare;
    std::string info;
    std::string download;
};

void PrintTo(const StateCase& row, std::ostream* out) { *out << row.name; }

class UpdateCommandsOnState : public ::testing::TestWithParam<StateCase> {};

TEST_P(UpdateCommandsOnState, AnswerFromThePendingUpdate) {
    const TestApp test;
    GetParam().prepare(test.state());
    EXPECT_EQ(describe(kiru::get_update_info(test.app())), GetParam().info);
    // A failed lock stays failed, so every later call gets the same answer.
    EXPECT_EQ(describe(kiru::get_update_info(test.app())), GetParam().info);
    EXPECT_EQ(describe(kiru::start_update_download(test.app())), GetParam().download);
}

void nothing(kiru::AppState&) {}

void store(kiru::AppState& state, kiru::PendingUpdate update) {
    auto pending = state.pending_update.lock();
    ASSERT_TRUE(pending.ok());
    **pending = std::move(update);
}

INSTANTIATE_TEST_SUITE_P(
    States, UpdateCommandsOnState,
    ::testing::Values(
        StateCase{"NothingStored", nothing, "error: no pending update", "error: 暂无本平台安装包下载地址"},
        StateCase{"LockFailed", [](kiru::AppState& state) { fail_lock(state.pending_update); },
                  "error: update state lock failed", "error: update state lock failed"},
        StateCase{"LockFailedAfterAStore",
                  [](kiru::AppState& state) {
                      store(state, {"T", "C", "B", "https://dl.example/a.exe"});
                      fail_lock(state.pending_update);
                  },
                  "error: update state lock failed", "error: update state lock failed"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(GetUpdateInfo, AnswersTheStoredTextsInKeyOrderEmptyOnesIncluded) {
    const std::pair<kiru::PendingUpdate, std::string> cases[] = {
        {{"发现新版本", "有可用的新版本", "立即升级", "https://dl.example/a.exe"},
         R"({"title":"发现新版本","content":"有可用的新版本","button_title":"立即升级"})"},
        {{"", "", "", "https://dl.example/a.exe"}, R"({"title":"","content":"","button_title":""})"},
        {{"\"</script>", "a\nb", "\\", "https://dl.example/a.exe"},
         R"({"title":"\"</script>","content":"a\nb","button_title":"\\"})"},
    };
    for (const auto& [update, expected] : cases) {
        const TestApp test;
        store(test.state(), update);
        EXPECT_EQ(describe(kiru::get_update_info(test.app())), expected);
    }
}

TEST(StorePendingUpdate, ReplacesTheRecordOrDropsItWhenTheLockHasFailed) {
    const TestApp test;
    ASSERT_TRUE(kiru::store_pending_update(test.state(), {"first", "", "", "https://dl.example/1.exe"}));
    ASSERT_TRUE(kiru::store_pending_update(test.state(), {"second", "", "", "https://dl.example/2.exe"}));
    EXPECT_EQ(describe(kiru::get_update_info(test.app())), R"({"title":"second","content":"","button_title":""})");

    fail_lock(test.state().pending_update);
    EXPECT_FALSE(kiru::store_pending_update(test.state(), {"third", "", "", "https://dl.example/3.exe"}));
    EXPECT_EQ(describe(kiru::get_update_info(test.app())), "error: update state lock failed");
}

TEST(ResizeUpdateWindow, NeedsTheUpdateWindowAndALiveLoop) {
    for (const bool with_progress : {true, false}) {
        const TestApp without_window;
        without_window.add_window("main");
        EXPECT_EQ(describe(kiru::resize_update_window(without_window.app(), with_progress)),
                  "error: update window not found");

        const TestApp with_window;
        with_window.add_window("update");
        EXPECT_EQ(describe(kiru::resize_update_window(with_window.app(), with_progress)), "null");
        with_window.end_loop();
        EXPECT_EQ(describe(kiru::resize_update_window(with_window.app(), with_progress)),
                  "error: runtime error: failed to send message to the webview");
    }
}

}  // namespace

#include "shell/external_links.h"

#include <gtest/gtest.h>

#include <memory>

#include "host/core/app_core.h"

namespace {

// An application whose event loop has run and ended.
host::App app_after_its_loop() {
    auto core = std::make_shared<host::detail::AppCore>("key");
    EXPECT_TRUE(core->main.request_exit(0).ok());
    EXPECT_EQ(core->main.run(), 0);
    return host::App(core);
}

TEST(ScheduleOpenUrl, AfterTheLoopHasEndedLogsOneLineAndOpensNothing) {
    const host::App app = app_after_its_loop();
    // No program handles this scheme, so an open would add its own failure line.
    testing::internal::CaptureStderr();
    kiru::schedule_open_url(app, "kiru-unhandled-scheme://127.0.0.1/x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kiru] schedule open_url failed: runtime error: failed to send message to the webview\n");
}

TEST(ScheduleOpenUrl, WhileTheLoopLastsOpensAtOnceOnTheMainThread) {
    auto core = std::make_shared<host::detail::AppCore>("key");
    const host::App app(core);
    testing::internal::CaptureStderr();
    kiru::schedule_open_url(app, "kiru-unhandled-scheme://127.0.0.1/x");
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logged.starts_with("[kiru] opener.open_url failed: ")) << logged;
}

}  // namespace

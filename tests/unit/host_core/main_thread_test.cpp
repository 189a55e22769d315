#include "host/core/main_thread.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(MainThread, TasksFromOtherThreadsRunInPostingOrder) {
    host::MainThread main;
    std::vector<int> seen;
    std::thread poster([&] {
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(main.post([&seen, i] { seen.push_back(i); }).ok());
        }
        ASSERT_TRUE(main.request_exit(3).ok());
    });
    EXPECT_EQ(main.run(), 3);
    poster.join();
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i) expected.push_back(i);
    EXPECT_EQ(seen, expected);
}

TEST(MainThread, PostOnTheMainThreadRunsAtOnce) {
    host::MainThread main;
    bool ran = false;
    ASSERT_TRUE(main.post([&] { ran = true; }).ok());
    EXPECT_TRUE(ran);
}

TEST(MainThread, ExitRequestIsQueuedBehindEarlierTasks) {
    host::MainThread main;
    std::vector<std::string> order;
    std::thread poster([&] {
        ASSERT_TRUE(main.post([&] {
                            order.push_back("first");
                            // Even from the main thread the request waits its turn.
                            ASSERT_TRUE(main.request_exit(5).ok());
                            order.push_back("after request");
                        })
                        .ok());
        ASSERT_TRUE(main.post([&] { order.push_back("second"); }).ok());
    });
    poster.join();
    EXPECT_EQ(main.run(), 5);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "after request", "second"}));
}

TEST(MainThread, PostingFailsOnceTheLoopHasGone) {
    host::MainThread main;
    ASSERT_TRUE(main.request_exit(0).ok());
    EXPECT_EQ(main.run(), 0);

    bool ran = false;
    auto here = main.post([&] { ran = true; });
    ASSERT_FALSE(here.ok());
    EXPECT_EQ(here.error().message, "runtime error: failed to send message to the webview");
    EXPECT_FALSE(ran);

    host::Result<void> there = host::make_error("not posted");
    std::thread([&] { there = main.post([&] { ran = true; }); }).join();
    ASSERT_FALSE(there.ok());
    EXPECT_EQ(there.error().message, "runtime error: failed to send message to the webview");

    auto exit = main.request_exit(1);
    ASSERT_FALSE(exit.ok());
    EXPECT_EQ(exit.error().message, "runtime error: failed to send message to the webview");
    EXPECT_FALSE(ran);
}

TEST(MainThread, QuitEndsTheLoopWithItsCode) {
    host::MainThread main;
    std::thread([&] { ASSERT_TRUE(main.post([&] { main.quit(0); }).ok()); }).join();
    EXPECT_EQ(main.run(), 0);
}

}  // namespace

#include <gtest/gtest.h>

#include <cstdlib>

#include "host/core/app_core.h"
#include "host/core/builder.h"

namespace {

struct DataDirCase {
    const char* xdg_data_home;  // null: unset
    const char* home;
    const char* expected;  // null: an error
};

TEST(AppDataDir, XdgDataHomeThenHomeJoinedWithTheIdentifier) {
    const DataDirCase cases[] = {
        {"/data", "/home/u", "/data/com.kiru.test"},
        {nullptr, "/home/u", "/home/u/.local/share/com.kiru.test"},
        // A relative XDG_DATA_HOME is invalid and ignored.
        {"relative/dir", "/home/u", "/home/u/.local/share/com.kiru.test"},
        {"", "/home/u", "/home/u/.local/share/com.kiru.test"},
        {nullptr, nullptr, nullptr},
    };
    host::AppBuilder builder;
    auto context = std::make_unique<host::AppContext>();
    context->config.identifier = "com.kiru.test";
    builder.app().core()->context = std::move(context);
    for (const auto& c : cases) {
        c.xdg_data_home ? setenv("XDG_DATA_HOME", c.xdg_data_home, 1) : unsetenv("XDG_DATA_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        auto dir = builder.app().app_data_dir();
        if (c.expected == nullptr) {
            ASSERT_FALSE(dir.ok());
            EXPECT_EQ(dir.error().message, "unknown path: neither XDG_DATA_HOME nor HOME is set");
        } else {
            ASSERT_TRUE(dir.ok()) << dir.error().message;
            EXPECT_EQ(dir->string(), c.expected);
        }
    }
}

}  // namespace

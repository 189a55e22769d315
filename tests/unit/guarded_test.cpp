#include "host/base/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(Guarded, HandsOutTheValueAndKeepsChanges) {
    host::Guarded<int> guarded(41);
    {
        auto guard = guarded.lock();
        ASSERT_TRUE(guard.ok());
        **guard += 1;
    }
    auto again = guarded.lock();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(**again, 42);
}

TEST(Guarded, AHolderThatUnwindsLeavesTheLockFailedForGood) {
    host::Guarded<int> guarded(1);
    try {
        auto guard = guarded.lock();
        ASSERT_TRUE(guard.ok());
        throw std::runtime_error("holder stops abnormally");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(guarded.lock().ok());
    EXPECT_FALSE(guarded.lock().ok());
}

}  // namespace

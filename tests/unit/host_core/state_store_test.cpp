#include "host/core/state_store.h"

#include <gtest/gtest.h>

#include <csignal>

namespace store_test {

struct Counter {
    int value = 0;
};
struct Other {};

TEST(StateStore, LookupFindsTheRegisteredValue) {
    host::StateStore store;
    auto counter = std::make_shared<Counter>();
    store.insert(counter);
    store.get<Counter>().value = 7;
    EXPECT_EQ(counter->value, 7);
    EXPECT_EQ(&store.get<Counter>(), counter.get());
}

TEST(StateStoreDeathTest, SecondRegistrationOfOneTypeIsFatal) {
    EXPECT_EXIT(
        {
            host::StateStore store;
            store.insert(std::make_shared<Counter>());
            store.insert(std::make_shared<Other>());
            store.insert(std::make_shared<Counter>());
        },
        testing::KilledBySignal(SIGABRT), "^state for type 'store_test::Counter' is already being managed\n$");
}

TEST(StateStoreDeathTest, LookupBeforeRegistrationIsFatal) {
    EXPECT_EXIT(
        {
            host::StateStore store;
            store.insert(std::make_shared<Counter>());
            (void)store.get<Other>();
        },
        testing::KilledBySignal(SIGABRT), "^state\\(\\) called before manage\\(\\) for store_test::Other\n$");
}

}  // namespace store_test

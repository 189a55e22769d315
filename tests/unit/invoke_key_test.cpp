/*
 * Checks that host::make_invoke_key gives 20 characters from the Z85 alphabet that decode to 16
 * bytes, and that two calls give different keys.
 */
#include "host/codec/invoke_key.h"

#include <gtest/gtest.h>

#include <string_view>

#include "host/codec/z85.h"

namespace {

constexpr std::string_view z85_alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(InvokeKey, IsTwentyZ85CharactersOfSixteenBytes) {
    const std::string key = host::make_invoke_key();
    // Z85 writes every 4 bytes as 5 characters, so 16 bytes make 20.
    ASSERT_EQ(key.size(), 20u);
    for (const char c : key) EXPECT_NE(z85_alphabet.find(c), std::string_view::npos) << c;
    const auto bytes = host::z85_decode(key);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(bytes->size(), 16u);
}

TEST(InvokeKey, TwoKeysDiffer) {
    EXPECT_NE(host::make_invoke_key(), host::make_invoke_key());
}

}  // namespace

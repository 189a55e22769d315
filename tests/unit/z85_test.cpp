#include "host/codec/z85.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Z85, EncodesTheStandardsVector) {
    const std::vector<std::uint8_t> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    const auto text = host::z85_encode(bytes);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "HelloWorld");

    const auto decoded = host::z85_decode("HelloWorld");
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, bytes);
}

TEST(Z85, EncodesTheExtremesOfAWord) {
    const auto zeros = host::z85_encode(std::vector<std::uint8_t>{0, 0, 0, 0});
    const auto ones = host::z85_encode(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_TRUE(zeros.ok());
    ASSERT_TRUE(ones.ok());
    EXPECT_EQ(*zeros, "00000");
    EXPECT_EQ(*ones, "%nSc0");
}

TEST(Z85, RandomDataRoundTrips) {
    std::mt19937 random(20240229);
    for (std::size_t words = 0; words <= 64; ++words) {
        std::vector<std::uint8_t> bytes(words * 4);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
        const auto text = host::z85_encode(bytes);
        ASSERT_TRUE(text.ok());
        EXPECT_EQ(text->size(), words * 5);
        const auto decoded = host::z85_decode(*text);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(*decoded, bytes);
    }
}

TEST(Z85, EncodeRefusesALengthThatIsNotAMultipleOfFour) {
    for (std::size_t size : {1u, 2u, 3u, 5u, 7u}) {
        EXPECT_FALSE(host::z85_encode(std::vector<std::uint8_t>(size)).ok()) << size;
    }
}

TEST(Z85, DecodeRefusesBadInput) {
    const struct {
        std::string_view text;
        const char* why;
    } cases[] = {
        {"Hell", "length not a multiple of 5"},
        {"HelloWorld!", "length not a multiple of 5"},
        {"Hello Worl", "space is outside the alphabet"},
        {"Hello\"orld", "quote is outside the alphabet"},
        {std::string_view("Hel\0oWorld", 10), "NUL byte"},
        {"\xff\xfe\xfd\xfc\xfb", "bytes above ASCII"},
        {"%nSc1", "group value above 32 bits"},
        {"#####", "largest digits overflow"},
    };
    for (const auto& c : cases) {
        const auto decoded = host::z85_decode(c.text);
        EXPECT_FALSE(decoded.ok()) << c.why;
        if (!decoded.ok()) {
            EXPECT_FALSE(decoded.error().message.empty()) << c.why;
        }
    }
}

}  // namespace

/*
 * Tests load_icon, which takes a group and a wanted width and height and returns an unpadded RGBA
 * buffer of exactly that size, or an error value whose message is checked. Solid images of
 * distinct colours show which source image was picked for each size. A painted 3 by 2 image checks
 * byte order, alpha kept or made opaque, and row padding removed. A missing or empty group, bad
 * image data and out-of-range sizes each give an error.
 */
#include "host/icon/load_icon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "icon_fixture.h"

namespace {

using icon_fixture::Alpha;
using icon_fixture::Pixel;

// The group id appears in the expected error texts, as in "icon group 7 has no images".
constexpr std::uint16_t kGroup = 7;
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kGreen{0, 255, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// Every pixel of the result, in the order of the buffer.
std::vector<Pixel> pixels_of(const host::icon::IconPixels& icon) {
    std::vector<Pixel> pixels;
    for (std::uint32_t y = 0; y < icon.height; ++y) {
        for (std::uint32_t x = 0; x < icon.width; ++x) pixels.push_back(icon_fixture::pixel_at(icon.rgba, icon.width, x, y));
    }
    return pixels;
}

TEST(LoadIcon, ScalesTheBestImageToExactlyTheWantedSize) {
    // Each image has a colour of its own, so the colour tells which one was used.
    icon_fixture::Resources resources;
    resources.add(kGroup, 16, icon_fixture::solid_png(16, kRed))
        .add(kGroup, 32, icon_fixture::solid_png(32, kGreen))
        .add(kGroup, 64, icon_fixture::solid_png(64, kBlue));
    struct Case {
        std::uint32_t size;
        Pixel colour;
    };
    // For example 20 has no exact match and is scaled down from the next larger, 32 (green); 65
    // has no larger image and is scaled up from the largest, 64 (blue); 8 comes from 16 (red).
    const std::vector<Case> cases{
        {16, kRed}, {32, kGreen}, {64, kBlue},     // the same size
        {8, kRed},  {20, kGreen}, {48, kBlue},     // scaled down from the next larger
        {65, kBlue}, {100, kBlue},                 // scaled up from the largest
    };
    for (const Case& c : cases) {
        const auto icon = host::icon::load_icon(resources.view(), kGroup, c.size, c.size);
        // The ASSERT stops the case before `icon` is dereferenced when loading failed, printing
        // the error message.
        ASSERT_TRUE(icon.ok()) << c.size << ": " << icon.error().message;
        EXPECT_EQ(icon->width, c.size);
        EXPECT_EQ(icon->height, c.size);
        ASSERT_EQ(icon->rgba.size(), std::size_t{4} * c.size * c.size);
        const auto pixels = pixels_of(*icon);
        // The count of pixels equal to the expected colour must equal the total, so any stray
        // colour fails and the first pixel is shown.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), c.colour), static_cast<long>(pixels.size()))
            << c.size << ": " << icon_fixture::describe(pixels.front());
    }
}

TEST(LoadIcon, GivesRedGreenBlueAlphaRowsWithoutPaddingAndKeepsTheAlpha) {
    // Three pixels a row: gdk-pixbuf pads RGB rows of that width, RGBA rows not.
    const std::vector<std::vector<Pixel>> image{
        {{0, 0, 255, 255}, {255, 0, 0, 128}, {0, 255, 0, 10}},
        {{255, 255, 255, 255}, {0, 0, 0, 200}, {10, 20, 30, 77}},
    };
    // paint indexes the table as image[y][x], row first.
    const auto paint = [&](std::uint32_t x, std::uint32_t y) { return image[y][x]; };
    struct Case {
        Alpha alpha;
        std::vector<std::uint8_t> expected;
    };
    // Without an alpha channel each fourth byte is 255, whatever alpha was painted.
    const std::vector<Case> cases{
        {Alpha::Channel, {0, 0, 255, 255, 255, 0, 0, 128, 0, 255, 0, 10,  //
                          255, 255, 255, 255, 0, 0, 0, 200, 10, 20, 30, 77}},
        // Without an alpha channel every pixel is opaque.
        {Alpha::None, {0, 0, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255,  //
                       255, 255, 255, 255, 0, 0, 0, 255, 10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        icon_fixture::Resources resources;
        resources.add(kGroup, 3, icon_fixture::png(3, 2, c.alpha, paint));
        // The wanted 3 by 2 equals the image's own size, so the bytes are expected to come through
        // unchanged.
        const auto icon = host::icon::load_icon(resources.view(), kGroup, 3, 2);
        ASSERT_TRUE(icon.ok()) << icon.error().message;
        EXPECT_EQ(icon->width, 3u);
        EXPECT_EQ(icon->height, 2u);
        EXPECT_EQ(icon->rgba, c.expected) << (c.alpha == Alpha::Channel ? "with alpha" : "without alpha");
    }
}

TEST(LoadIcon, FailsWithAnErrorValue) {
    const std::vector<std::uint8_t> good = icon_fixture::solid_png(32, kBlue);
    // The first 40 bytes of a valid PNG, cut off mid-file.
    const std::vector<std::uint8_t> truncated(good.begin(), good.begin() + 40);
    // A GIF header, so the data is not a PNG at all.
    const std::vector<std::uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0};
    const std::vector<host::icon::IconImage> no_images;
    // A group with no images is built directly, since Resources::add always adds an image to its
    // group.
    const std::vector<host::icon::IconGroup> empty_group{{kGroup, no_images}};
    struct Case {
        std::string name;
        std::vector<std::uint8_t> png;  // the one image of group kGroup; none: the group is empty
        std::uint16_t wanted_group;
        std::uint32_t size;
        std::string message_start;
    };
    // 32512 is never added; 0x80000000 is 2^31, one past the largest int, and like 0 must be
    // rejected with the size in the text.
    const std::vector<Case> cases{
        {"missing group", good, 32512, 32, "icon group 32512 not found"},
        {"empty group", {}, kGroup, 32, "icon group 7 has no images"},
        {"not a PNG", not_png, kGroup, 32, "icon image 1 is not a PNG file: "},
        {"truncated PNG", truncated, kGroup, 32, "icon image 1 is not a PNG file: "},
        {"size 0", good, kGroup, 0, "the icon size 0x0 is out of range"},
        {"size past int", good, kGroup, 0x80000000u, "the icon size 2147483648x2147483648 is out of range"},
    };
    for (const Case& c : cases) {
        icon_fixture::Resources resources;
        // An empty png in a case stands for the empty-group view instead of an added image.
        if (!c.png.empty()) resources.add(kGroup, 32, c.png);
        const host::icon::IconResources view = c.png.empty() ? host::icon::IconResources(empty_group) : resources.view();
        const auto icon = host::icon::load_icon(view, c.wanted_group, c.size, c.size);
        ASSERT_FALSE(icon.ok()) << c.name;
        // Only the start of the message is compared, so decoder text after ": " may vary.
        EXPECT_TRUE(icon.error().message.starts_with(c.message_start)) << c.name << ": " << icon.error().message;
    }
}

}  // namespace

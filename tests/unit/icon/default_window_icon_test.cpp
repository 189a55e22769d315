/*
 * Checks that the default window icon is the main icon group's image at 32 times the GDK_SCALE
 * desktop scale, capped at 256. Each case sets GDK_SCALE through ScopedEnv before calling
 * load_default_window_icon, so every call reads the value it was given. The built-in cases compare
 * every pixel with the embedded PNG of that size, decoded on its own by gdk-pixbuf. Built
 * Resources then show scaling from the next larger or the largest image, RGBA byte order with
 * alpha kept, and that a missing group or broken image gives no icon and writes nothing to stderr.
 */
#include "context/default_window_icon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "context/program_icon.h"
#include "icon_fixture.h"

namespace {

using icon_fixture::Pixel;
using icon_fixture::ScopedEnv;

// The program's embedded image of `size` pixels, decoded on its own.
std::optional<icon_fixture::Decoded> embedded_image(std::uint32_t size) {
    // Only the main group is searched, and the first image listed with a width equal to `size` is
    // the one decoded.
    for (const auto& group : kiru::icon_resources()) {
        if (group.id != kiru::kMainIconGroup) continue;
        for (const auto& image : group.images) {
            if (image.width == size) return icon_fixture::decode(image.png);
        }
    }
    // No image of that width gives nullopt, which stops the case at the ASSERT below instead of
    // comparing against nothing.
    return std::nullopt;
}

TEST(DefaultWindowIcon, IsTheProgramsIconAtTheLargeIconSizeOfTheDesktopScale) {
    struct Case {
        std::optional<std::string> gdk_scale;
        std::uint32_t size;  // taken unscaled from the embedded image of that size
    };
    // The scale is read as GDK reads it: the leading integer, 0 or none at all
    // as 1, narrowed to an int; a negative scale gives a metric below 1,
    // which falls back to 32; the size stops at 256.
    const std::vector<Case> cases{
        {std::nullopt, 32}, {"1", 32}, {"2", 64}, {"8", 256},
        {"2.5", 64}, {"2x", 64}, {" +2", 64}, {"0", 32}, {"", 32}, {"two", 32}, {"x2", 32},
        {"-1", 32}, {"-4", 32}, {"-2147483648", 32},
        {"9", 256}, {"300", 256}, {"134217728", 256}, {"99999999999", 256},
        // GDK keeps the low 32 bits of the number, which stops at 2^63 - 1:
        // 2^32 + 2 is scale 2; 2^31 and anything past 2^63 are negative.
        {"4294967298", 64}, {"2147483648", 32}, {"99999999999999999999999", 32},
    };
    // ScopedEnv restores GDK_SCALE at the end of each iteration, so no case sees an earlier one's
    // value; for example "2.5" keeps the leading 2 and gives 32 * 2 = 64.
    for (const Case& c : cases) {
        const std::string label = c.gdk_scale ? "GDK_SCALE=\"" + *c.gdk_scale + "\"" : "GDK_SCALE unset";
        const ScopedEnv scale("GDK_SCALE", c.gdk_scale);
        const auto icon = kiru::load_default_window_icon();
        ASSERT_TRUE(icon.has_value()) << label;
        EXPECT_EQ(icon->width, c.size) << label;
        EXPECT_EQ(icon->height, c.size) << label;
        // The buffer is unpadded RGBA, so a 64-pixel icon holds 4 * 64 * 64 = 16384 bytes;
        // checking this first keeps pixel_at inside the buffer.
        ASSERT_EQ(icon->rgba.size(), std::size_t{4} * c.size * c.size) << label;
        // Every expected size (32, 64 and 256) must exist as its own embedded image, because the
        // comparison is exact and no scaling is applied to the reference.
        const auto expected = embedded_image(c.size);
        ASSERT_TRUE(expected.has_value()) << c.size;
        // Differing pixels are counted rather than stopping at the first, so each case reports one
        // failure with its label.
        std::size_t differing = 0;
        for (std::uint32_t y = 0; y < c.size; ++y) {
            for (std::uint32_t x = 0; x < c.size; ++x) {
                if (icon_fixture::pixel_at(icon->rgba, icon->width, x, y) != expected->at(x, y)) ++differing;
            }
        }
        EXPECT_EQ(differing, 0u) << label;
    }
}

TEST(DefaultWindowIcon, ScalesFromTheNextLargerImageOrTheLargest) {
    // Each size has its own solid colour, so the colour of the result tells which source image was
    // scaled.
    icon_fixture::Resources resources;
    resources.add(kiru::kMainIconGroup, 16, icon_fixture::solid_png(16, {255, 0, 0, 255}))
        .add(kiru::kMainIconGroup, 64, icon_fixture::solid_png(64, {0, 255, 0, 255}))
        .add(kiru::kMainIconGroup, 256, icon_fixture::solid_png(256, {0, 0, 255, 255}));
    // Without a 256 image, a wanted 96 has no larger source and must be scaled up from 64.
    icon_fixture::Resources small;
    small.add(kiru::kMainIconGroup, 16, icon_fixture::solid_png(16, {255, 0, 0, 255}))
        .add(kiru::kMainIconGroup, 64, icon_fixture::solid_png(64, {0, 255, 0, 255}));
    struct Case {
        icon_fixture::Resources& resources;
        std::optional<std::string> gdk_scale;
        std::uint32_t size;
        Pixel colour;
    };
    // With GDK_SCALE unset the wanted size is 32; no 32 is listed, so the next larger, 64 (green),
    // is used, while "3x" reads as 3, gives 96 and takes 256 (blue).
    const std::vector<Case> cases{
        {resources, std::nullopt, 32, {0, 255, 0, 255}},  // from 64
        {resources, "2", 64, {0, 255, 0, 255}},           // the same size
        {resources, "3x", 96, {0, 0, 255, 255}},          // from 256
        {resources, "9", 256, {0, 0, 255, 255}},          // no larger than the largest size
        {small, "3", 96, {0, 255, 0, 255}},               // the largest, scaled up
    };
    for (const Case& c : cases) {
        const ScopedEnv scale("GDK_SCALE", c.gdk_scale);
        const auto icon = kiru::load_default_window_icon(c.resources.view());
        ASSERT_TRUE(icon.has_value()) << c.size;
        EXPECT_EQ(icon->width, c.size);
        EXPECT_EQ(icon->height, c.size);
        ASSERT_EQ(icon->rgba.size(), std::size_t{4} * c.size * c.size);
        // Since every source is one solid colour, each sampled point (a corner, an inner point and
        // the opposite corner) is expected to keep that colour after scaling.
        for (const auto& [x, y] : {std::pair{0u, 0u}, {c.size / 2, c.size / 3}, {c.size - 1, c.size - 1}}) {
            EXPECT_EQ(icon_fixture::pixel_at(icon->rgba, icon->width, x, y), c.colour)
                << c.size << " at " << x << "," << y;
        }
    }
}

TEST(DefaultWindowIcon, ReadsABlueSourcePixelAsZeroZeroTwoFiftyFiveWithItsAlpha) {
    const ScopedEnv scale("GDK_SCALE", std::nullopt);
    // One distinct pixel at (5, 7) on a translucent background of another colour makes both
    // channel order and alpha visible.
    const auto paint = [](std::uint32_t x, std::uint32_t y) {
        return x == 5 && y == 7 ? Pixel{0, 0, 255, 200} : Pixel{250, 240, 230, 90};
    };
    icon_fixture::Resources resources;
    // At scale 1 the wanted size is 32, the same as this image, so no scaling can blend the
    // painted pixel with its neighbours.
    resources.add(kiru::kMainIconGroup, 32, icon_fixture::png(32, 32, icon_fixture::Alpha::Channel, paint));
    const auto icon = kiru::load_default_window_icon(resources.view());
    ASSERT_TRUE(icon.has_value());
    // The offset is computed by hand, (7 * 32 + 5) * 4 = 916, so the byte order is checked without
    // relying on pixel_at.
    const std::size_t at = (7 * 32 + 5) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(icon->rgba.begin() + at, icon->rgba.begin() + at + 4),
              (std::vector<std::uint8_t>{0, 0, 255, 200}));
    // The neighbour at (6, 7) must keep the background, showing the blue pixel did not spread.
    EXPECT_EQ(icon_fixture::pixel_at(icon->rgba, 32, 6, 7), (Pixel{250, 240, 230, 90}));
}

TEST(DefaultWindowIcon, AProgramWithoutTheMainIconGroupHasNoIconAndSaysNothing) {
    const std::vector<std::uint8_t> image = icon_fixture::solid_png(32, {0, 0, 255, 255});
    icon_fixture::Resources other_group;
    // Group 1 is not the main group, so this valid image must be ignored.
    other_group.add(1, 32, image);
    icon_fixture::Resources broken;
    // Only the first 50 bytes of a valid PNG, so the group exists but its image cannot be decoded.
    broken.add(kiru::kMainIconGroup, 32, {image.begin(), image.begin() + 50});
    struct Case {
        std::string name;
        host::icon::IconResources resources;
    };
    const std::vector<Case> cases{
        {"no resources", {}},
        {"only another group", other_group.view()},
        {"a broken image", broken.view()},
    };
    for (const Case& c : cases) {
        // Capturing stderr shows each failure is silent as well as yielding no icon.
        testing::internal::CaptureStderr();
        const auto icon = kiru::load_default_window_icon(c.resources);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(icon.has_value()) << c.name;
        EXPECT_EQ(said, "") << c.name;
    }
}

}  // namespace

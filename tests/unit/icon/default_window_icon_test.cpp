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
    for (const auto& group : kiru::icon_resources()) {
        if (group.id != kiru::kMainIconGroup) continue;
        for (const auto& image : group.images) {
            if (image.width == size) return icon_fixture::decode(image.png);
        }
    }
    return std::nullopt;
}

TEST(DefaultWindowIcon, IsTheProgramsIconAtTheLargeIconSizeOfTheDesktopScale) {
    struct Case {
        std::optional<std::string> gdk_scale;
        std::uint32_t size;  // taken unscaled from the embedded image of that size
    };
    const std::vector<Case> cases{
        {std::nullopt, 32}, {"1", 32}, {"2", 64}, {"8", 256},
        // A metric of 0 or below falls back to 32.
        {"0", 32}, {"-1", 32}, {"-4", 32}, {"two", 32}, {"2.5", 32}, {"", 32}, {"99999999999", 32},
        {"134217728", 32},
    };
    for (const Case& c : cases) {
        const std::string label = c.gdk_scale ? "GDK_SCALE=\"" + *c.gdk_scale + "\"" : "GDK_SCALE unset";
        const ScopedEnv scale("GDK_SCALE", c.gdk_scale);
        const auto icon = kiru::load_default_window_icon();
        ASSERT_TRUE(icon.has_value()) << label;
        EXPECT_EQ(icon->width, c.size) << label;
        EXPECT_EQ(icon->height, c.size) << label;
        ASSERT_EQ(icon->rgba.size(), std::size_t{4} * c.size * c.size) << label;
        const auto expected = embedded_image(c.size);
        ASSERT_TRUE(expected.has_value()) << c.size;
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
    icon_fixture::Resources resources;
    resources.add(kiru::kMainIconGroup, 16, icon_fixture::solid_png(16, {255, 0, 0, 255}))
        .add(kiru::kMainIconGroup, 64, icon_fixture::solid_png(64, {0, 255, 0, 255}))
        .add(kiru::kMainIconGroup, 256, icon_fixture::solid_png(256, {0, 0, 255, 255}));
    struct Case {
        std::optional<std::string> gdk_scale;
        std::uint32_t size;
        Pixel colour;
    };
    const std::vector<Case> cases{
        {std::nullopt, 32, {0, 255, 0, 255}},  // from 64
        {"2", 64, {0, 255, 0, 255}},           // the same size
        {"3", 96, {0, 0, 255, 255}},           // from 256
        {"9", 288, {0, 0, 255, 255}},          // the largest, scaled up
    };
    for (const Case& c : cases) {
        const ScopedEnv scale("GDK_SCALE", c.gdk_scale);
        const auto icon = kiru::load_default_window_icon(resources.view());
        ASSERT_TRUE(icon.has_value()) << c.size;
        EXPECT_EQ(icon->width, c.size);
        EXPECT_EQ(icon->height, c.size);
        ASSERT_EQ(icon->rgba.size(), std::size_t{4} * c.size * c.size);
        for (const auto& [x, y] : {std::pair{0u, 0u}, {c.size / 2, c.size / 3}, {c.size - 1, c.size - 1}}) {
            EXPECT_EQ(icon_fixture::pixel_at(icon->rgba, icon->width, x, y), c.colour)
                << c.size << " at " << x << "," << y;
        }
    }
}

TEST(DefaultWindowIcon, ReadsABlueSourcePixelAsZeroZeroTwoFiftyFiveWithItsAlpha) {
    const ScopedEnv scale("GDK_SCALE", std::nullopt);
    const auto paint = [](std::uint32_t x, std::uint32_t y) {
        return x == 5 && y == 7 ? Pixel{0, 0, 255, 200} : Pixel{250, 240, 230, 90};
    };
    icon_fixture::Resources resources;
    resources.add(kiru::kMainIconGroup, 32, icon_fixture::png(32, 32, icon_fixture::Alpha::Channel, paint));
    const auto icon = kiru::load_default_window_icon(resources.view());
    ASSERT_TRUE(icon.has_value());
    const std::size_t at = (7 * 32 + 5) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(icon->rgba.begin() + at, icon->rgba.begin() + at + 4),
              (std::vector<std::uint8_t>{0, 0, 255, 200}));
    EXPECT_EQ(icon_fixture::pixel_at(icon->rgba, 32, 6, 7), (Pixel{250, 240, 230, 90}));
}

TEST(DefaultWindowIcon, AProgramWithoutTheMainIconGroupHasNoIconAndSaysNothing) {
    const std::vector<std::uint8_t> image = icon_fixture::solid_png(32, {0, 0, 255, 255});
    icon_fixture::Resources other_group;
    other_group.add(1, 32, image);
    icon_fixture::Resources broken;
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
        testing::internal::CaptureStderr();
        const auto icon = kiru::load_default_window_icon(c.resources);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(icon.has_value()) << c.name;
        EXPECT_EQ(said, "") << c.name;
    }
}

}  // namespace

/*
 * Tests pick_icon_image: the image equal to the wanted size, else the smallest larger one, else
 * the largest, and null for an empty group. images_of builds entries that carry only ids and
 * sizes, with empty data.
 */
#include "host/icon/pick_icon_image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using host::icon::IconImage;

std::vector<IconImage> images_of(const std::vector<std::uint32_t>& sizes) {
    std::vector<IconImage> images;
    for (const std::uint32_t size : sizes) {
        // Ids count from 1 in listing order; width and height are both the listed size.
        images.push_back({static_cast<std::uint16_t>(images.size() + 1), size, size, {}});
    }
    return images;
}

TEST(PickIconImage, TakesTheSameSizeElseTheNextLargerElseTheLargest) {
    struct Case {
        std::vector<std::uint32_t> listed;
        std::uint32_t wanted;
        std::uint32_t picked;
    };
    const std::vector<std::uint32_t> program = {16, 24, 32, 48, 64, 256};
    // For example {256, 16, 64} wanting 20 picks 64, the smallest larger, whatever the listing
    // order, and {48} gives 48 for both a smaller and a larger wanted size.
    const std::vector<Case> cases{
        {program, 32, 32},   {program, 64, 64},   {program, 16, 16},      {program, 256, 256},
        {program, 40, 48},   {program, 65, 256},  {program, 96, 256},     {program, 1, 16},
        {program, 300, 256}, {program, 2048, 256}, {{256, 16, 64}, 20, 64}, {{256, 16, 64}, 512, 256},
        {{48}, 16, 48},      {{48}, 64, 48},
    };
    for (const Case& c : cases) {
        const auto images = images_of(c.listed);
        const IconImage* picked = host::icon::pick_icon_image(images, c.wanted, c.wanted);
        ASSERT_NE(picked, nullptr) << "wanted " << c.wanted;
        EXPECT_EQ(picked->width, c.picked) << "wanted " << c.wanted;
    }
}

TEST(PickIconImage, AnEmptyGroupHasNone) {
    EXPECT_EQ(host::icon::pick_icon_image({}, 32, 32), nullptr);
}

}  // namespace

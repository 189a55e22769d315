#pragma once

#include <cstdint>
#include <vector>

#include "host/base/result.h"
#include "host/icon/icon_group.h"

namespace host::icon {

// 4 bytes per pixel in the order red, green, blue, alpha; rows from top to
// bottom with no padding between them.
struct IconPixels {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Icon `group_id` of `resources` at exactly `width` x `height`: the group's
// best image for that size (pick_icon_image), decoded and scaled. An image
// without an alpha channel is opaque. Needs no display.
[[nodiscard]] Result<IconPixels> load_icon(IconResources resources, std::uint16_t group_id, std::uint32_t width,
                                           std::uint32_t height);

}  // namespace host::icon

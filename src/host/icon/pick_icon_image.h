#pragma once

#include <cstdint>
#include <span>

#include "host/icon/icon_group.h"

namespace host::icon {

// The image of a group that best serves `width` x `height`: one of that very
// size, else the smallest one at least that large (scaled down loses least),
// else the largest. None for a group without images.
[[nodiscard]] const IconImage* pick_icon_image(std::span<const IconImage> images, std::uint32_t width,
                                               std::uint32_t height);

}  // namespace host::icon

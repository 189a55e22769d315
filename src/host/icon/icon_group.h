#pragma once

#include <cstdint>
#include <span>

namespace host::icon {

// One image of an icon group as the build embedded it: a PNG file.
struct IconImage {
    std::uint16_t resource_id = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> png;
};

// The images of one icon, in the order the group lists them.
struct IconGroup {
    std::uint16_t id = 0;
    std::span<const IconImage> images;
};

// The icon groups that a program carries among its resources.
using IconResources = std::span<const IconGroup>;

}  // namespace host::icon

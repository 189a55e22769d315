/*
 * Scans the images once, returning an exact match at once and otherwise tracking the smallest
 * image that covers both sides and the largest image by area.
 */
#include "host/icon/pick_icon_image.h"

namespace host::icon {

namespace {

std::uint64_t area(const IconImage& image) { return std::uint64_t{image.width} * image.height; }

}  // namespace

const IconImage* pick_icon_image(std::span<const IconImage> images, std::uint32_t width, std::uint32_t height) {
    const IconImage* smallest_larger = nullptr;
    const IconImage* largest = nullptr;
    for (const IconImage& image : images) {
        if (image.width == width && image.height == height) return &image;
        if (image.width >= width && image.height >= height &&
            (smallest_larger == nullptr || area(image) < area(*smallest_larger))) {
            smallest_larger = &image;
        }
        if (largest == nullptr || area(image) > area(*largest)) largest = &image;
    }
    return smallest_larger != nullptr ? smallest_larger : largest;
}

}  // namespace host::icon

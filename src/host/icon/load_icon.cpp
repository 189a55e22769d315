/*
 * Finds the icon group by id, picks its image that best fits the asked size and decodes that PNG
 * with a GdkPixbuf loader. The pixbuf is scaled only when its size differs, then copied into
 * tightly packed RGBA. Each step returns an error text naming the image or group at fault.
 */
#include "host/icon/load_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "host/core/gobject_ptr.h"
#include "host/icon/pick_icon_image.h"

namespace host::icon {

namespace {

using PixbufPtr = detail::GObjectPtr<GdkPixbuf>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Takes ownership of the GError, so it is freed on return; a null error gives a fixed message.
std::string take_message(GError* raw) {
    const GErrorPtr error(raw);
    return error ? error->message : "no reason given";
}

Result<PixbufPtr> decode_png(const IconImage& image) {
    GError* raw_error = nullptr;
    auto loader = detail::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", &raw_error));
    if (!loader) return make_error("no PNG loader: " + take_message(raw_error));
    // Feeds the whole embedded PNG in one write; decoding happens as the loader receives it.
    const bool written = gdk_pixbuf_loader_write(loader.get(), image.png.data(), image.png.size(), &raw_error);
    // The loader must be closed whatever the write did; the first error is the one kept.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw_error : nullptr);
    if (!written || !closed) {
        return make_error("icon image " + std::to_string(image.resource_id) +
                          " is not a PNG file: " + take_message(raw_error));
    }
    // The loader owns this pixbuf, so the result takes its own reference instead of adopting it,
    // and lives on after the loader goes.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (pixbuf == nullptr) return make_error("icon image " + std::to_string(image.resource_id) + " is empty");
    return PixbufPtr::retain(pixbuf);
}

Result<PixbufPtr> scaled_to(PixbufPtr pixbuf, int width, int height) {
    // An image already at the exact size is passed through unscaled, keeping its pixels as
    // decoded.
    if (gdk_pixbuf_get_width(pixbuf.get()) == width && gdk_pixbuf_get_height(pixbuf.get()) == height) {
        return pixbuf;
    }
    // Bilinear scaling is used both up and down, since pick_icon_image may return a smaller image
    // when nothing larger exists.
    auto scaled = PixbufPtr::adopt(gdk_pixbuf_scale_simple(pixbuf.get(), width, height, GDK_INTERP_BILINEAR));
    if (!scaled) return make_error("not enough memory to scale the icon");
    return scaled;
}

// The pixbuf's rows are `rowstride` apart and the last one may be shorter,
// so pixels are copied one by one.
Result<IconPixels> read_pixbuf_pixels(GdkPixbuf* pixbuf) {
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    // Only 8-bit RGB with 3 or 4 channels is copied; any other layout would misread the bytes per
    // pixel.
    if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
        channels != (has_alpha ? 4 : 3)) {
        return make_error("the icon is not 8-bit RGB");
    }
    const auto width = static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf));
    const auto height = static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf));
    const auto rowstride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    // A 32x32 icon gets 4096 bytes, filled row by row with no padding.
    IconPixels pixels{std::vector<std::uint8_t>(4 * width * height), static_cast<std::uint32_t>(width),
                      static_cast<std::uint32_t>(height)};
    std::uint8_t* out = pixels.rgba.data();
    for (std::size_t y = 0; y < height; ++y) {
        const guint8* in = source + y * rowstride;
        for (std::size_t x = 0; x < width; ++x, in += channels, out += 4) {
            std::copy_n(in, 3, out);
            // A 3-channel pixbuf has no alpha, so its pixels are written fully opaque.
            out[3] = has_alpha ? in[3] : 255;
        }
    }
    return pixels;
}

}  // namespace

Result<IconPixels> load_icon(IconResources resources, std::uint16_t group_id, std::uint32_t width,
                             std::uint32_t height) {
    // GdkPixbuf counts in int, and the buffer holds 4 bytes a pixel.
    constexpr auto int_max = static_cast<std::uint32_t>(INT_MAX);
    // Both sides must fit GdkPixbuf's int, and width times height times 4 must fit size_t; with a
    // 32-bit size_t, 70000 x 70000 is rejected.
    if (width == 0 || height == 0 || width > int_max || height > int_max ||
        std::uint64_t{width} * height > std::numeric_limits<std::size_t>::max() / 4) {
        return make_error("the icon size " + std::to_string(width) + "x" + std::to_string(height) +
                          " is out of range");
    }
    // The first group whose id matches is used when ids repeat.
    const auto group = std::ranges::find(resources, group_id, &IconGroup::id);
    if (group == resources.end()) return make_error("icon group " + std::to_string(group_id) + " not found");
    const IconImage* image = pick_icon_image(group->images, width, height);
    if (image == nullptr) return make_error("icon group " + std::to_string(group_id) + " has no images");

    auto decoded = decode_png(*image);
    if (!decoded) return decoded.error();
    // The size checks above make the casts to int exact.
    auto scaled = scaled_to(std::move(decoded).value(), static_cast<int>(width), static_cast<int>(height));
    if (!scaled) return scaled.error();
    return read_pixbuf_pixels(scaled->get());
}

}  // namespace host::icon

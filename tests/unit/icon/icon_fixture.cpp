/*
 * Builds and reads PNG files for the icon tests through gdk-pixbuf and supplies two helpers:
 * Resources, which owns built files and lists them as icon groups, and ScopedEnv, which sets an
 * environment variable and restores it when destroyed. png paints a pixbuf pixel by pixel and
 * saves it to an in-memory PNG; decode loads one back into a row-by-row list of Pixel; pixel_at
 * reads the unpadded RGBA buffers returned by the code under test. gdk-pixbuf failures become
 * std::runtime_error through throw_on, which frees the GError first.
 */
#include "icon_fixture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include <stdexcept>

namespace icon_fixture {

namespace {

// The message is copied out before g_error_free, since it lives inside the GError being freed.
void throw_on(GError* error, const char* what) {
    if (error == nullptr) return;
    const std::string message = std::string(what) + ": " + error->message;
    g_error_free(error);
    throw std::runtime_error(message);
}

}  // namespace

std::string describe(const Pixel& p) {
    return "(" + std::to_string(p.red) + ", " + std::to_string(p.green) + ", " + std::to_string(p.blue) + ", " +
           std::to_string(p.alpha) + ")";
}

std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height, Alpha alpha,
                              const std::function<Pixel(std::uint32_t, std::uint32_t)>& paint) {
    const bool has_alpha = alpha == Alpha::Channel;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, has_alpha, 8, static_cast<int>(width),
                                       static_cast<int>(height));
    if (pixbuf == nullptr) throw std::runtime_error("gdk_pixbuf_new failed");
    // Rows may be padded, so the pixel offset steps by rowstride per row and by the channel count
    // (3 or 4) per pixel, not by width * channels.
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Pixel p = paint(x, y);
            guint8* out = pixels + y * static_cast<std::uint32_t>(rowstride) + x * static_cast<std::uint32_t>(channels);
            out[0] = p.red;
            out[1] = p.green;
            out[2] = p.blue;
            // Without an alpha channel the painted alpha is dropped.
            if (has_alpha) out[3] = p.alpha;
        }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    // The trailing nullptr ends the list of save options.
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
    // The pixbuf is released before throw_on, which may throw, so it is not leaked on failure.
    g_object_unref(pixbuf);
    throw_on(error, "cannot write the PNG");
    // The bytes are copied into a vector so the gdk-pixbuf buffer can be freed with g_free.
    std::vector<std::uint8_t> file(buffer, buffer + size);
    g_free(buffer);
    return file;
}

std::vector<std::uint8_t> solid_png(std::uint32_t size, Pixel colour) {
    return png(size, size, Alpha::Channel, [colour](std::uint32_t, std::uint32_t) { return colour; });
}

Decoded decode(std::span<const std::uint8_t> file) {
    // Forcing the "png" type makes data in any other format fail in write or close.
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* error = nullptr;
    // Close runs only when write succeeded; either call can set `error`, which is then checked
    // once.
    if (gdk_pixbuf_loader_write(loader, file.data(), file.size(), &error)) gdk_pixbuf_loader_close(loader, &error);
    if (error != nullptr) {
        g_object_unref(loader);
        throw_on(error, "cannot read the PNG");
    }
    // The pixbuf belongs to the loader, so all pixels are read before the loader is released
    // below.
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf) != FALSE;
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    Decoded decoded{static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
                    static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)), {}};
    for (std::uint32_t y = 0; y < decoded.height; ++y) {
        for (std::uint32_t x = 0; x < decoded.width; ++x) {
            const guint8* in =
                pixels + y * static_cast<std::uint32_t>(rowstride) + x * static_cast<std::uint32_t>(channels);
            // An image without an alpha channel reads as fully opaque, 255.
            decoded.pixels.push_back({in[0], in[1], in[2], has_alpha ? in[3] : std::uint8_t{255}});
        }
    }
    g_object_unref(loader);
    return decoded;
}

Pixel pixel_at(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    // `y` is widened to size_t first so y * width cannot overflow 32 bits; there is no bounds
    // check, so x must be below width.
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

Resources& Resources::add(std::uint16_t group, std::uint32_t size, std::vector<std::uint8_t> png) {
    // A deque keeps each stored file at a fixed address while more are added.
    const std::vector<std::uint8_t>& file = files_.emplace_back(std::move(png));
    auto& images = images_[group];
    // Image ids count from 1 within each group in the order added, so a group's first image is id
    // 1.
    images.push_back({static_cast<std::uint16_t>(images.size() + 1), size, size, file});
    return *this;
}

host::icon::IconResources Resources::view() {
    // groups_ is rebuilt on each call from images_, in ascending group id as the map orders them.
    groups_.clear();
    for (const auto& [id, images] : images_) groups_.push_back({id, images});
    return groups_;
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    // saved_ stays empty when the variable was unset, so the destructor unsets it instead of
    // setting it to an empty value.
    if (const char* old = getenv(name_.c_str())) saved_ = old;
    if (value) {
        setenv(name_.c_str(), value->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace icon_fixture

#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/icon/icon_group.h"

namespace icon_fixture {

struct Pixel {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    bool operator==(const Pixel&) const = default;
};

std::string describe(const Pixel& pixel);

enum class Alpha { Channel, None };

// A PNG file of `width` x `height` whose pixel (x, y) is paint(x, y); with
// Alpha::None it has no alpha channel and the painted alpha is dropped.
std::vector<std::uint8_t> png(std::uint32_t width, std::uint32_t height, Alpha alpha,
                              const std::function<Pixel(std::uint32_t, std::uint32_t)>& paint);
std::vector<std::uint8_t> solid_png(std::uint32_t size, Pixel colour);

// A PNG file's pixels as gdk-pixbuf decodes it, alpha 255 without a channel.
struct Decoded {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Pixel> pixels;  // row by row
    [[nodiscard]] Pixel at(std::uint32_t x, std::uint32_t y) const { return pixels[y * width + x]; }
};
Decoded decode(std::span<const std::uint8_t> png);

// Pixel (x, y) of an unpadded RGBA buffer `width` pixels wide.
Pixel pixel_at(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y);

// Icon groups built in the test, in the layout the build embeds.
class Resources {
public:
    // Lists a `size` x `size` image in `group` (made when new), after the ones already listed.
    Resources& add(std::uint16_t group, std::uint32_t size, std::vector<std::uint8_t> png);
    // Valid while this object lives and nothing is added.
    host::icon::IconResources view();

private:
    std::deque<std::vector<std::uint8_t>> files_;
    std::map<std::uint16_t, std::vector<host::icon::IconImage>> images_;
    std::vector<host::icon::IconGroup> groups_;
};

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv();

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace icon_fixture

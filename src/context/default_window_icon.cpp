#include "context/default_window_icon.h"

#include <cstdint>
#include <utility>

#include "host/base/result.h"
#include "host/icon/load_icon.h"
#include "host/icon/system_metrics.h"

namespace kiru {

namespace {

constexpr std::uint32_t kFallbackIconSize = 32;

host::Result<host::DefaultWindowIcon> make_default_window_icon(host::icon::IconResources resources) {
    // A metric that the desktop cannot give reads 0 or less.
    const int metric = host::icon::system_large_icon_size();
    const std::uint32_t size = metric < 1 ? kFallbackIconSize : static_cast<std::uint32_t>(metric);
    auto pixels = host::icon::load_icon(resources, kMainIconGroup, size, size);
    if (!pixels) return pixels.error();
    return host::DefaultWindowIcon{std::move(pixels->rgba), pixels->width, pixels->height};
}

}  // namespace

std::optional<host::DefaultWindowIcon> load_default_window_icon(host::icon::IconResources resources) {
    auto icon = make_default_window_icon(resources);
    // Starting without an icon is no failure the user needs to hear about.
    if (!icon) return std::nullopt;
    return std::move(icon).value();
}

}  // namespace kiru

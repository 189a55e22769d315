#include "host/icon/system_metrics.h"

#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace host::icon {

namespace {

constexpr int kBaseIconSize = 32;

}  // namespace

int system_large_icon_size() {
    const char* scale_text = std::getenv("GDK_SCALE");
    if (scale_text == nullptr) return kBaseIconSize;
    const std::string_view text(scale_text);
    int scale = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // A scale that is not a whole number gives no reading, like a failed query.
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    if (scale > std::numeric_limits<int>::max() / kBaseIconSize ||
        scale < std::numeric_limits<int>::min() / kBaseIconSize) {
        return 0;
    }
    return kBaseIconSize * scale;
}

}  // namespace host::icon

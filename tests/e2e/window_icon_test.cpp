// The real client's main window shows the program's own icon: the window
// manager reads it from _NET_WM_ICON, at the desktop's large-icon size.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client_session.h"
#include "context/program_icon.h"
#include "icon_fixture.h"

namespace e2e {
namespace {

// Time allowed, in each case, for the main window to appear.
constexpr Timeout kStartTimeout = 60s;

// The program's embedded image of `size` pixels, decoded by the test.
std::optional<icon_fixture::Decoded> embedded_image(std::uint32_t size) {
    // Looks only in the main icon group and decodes the first image whose width is `size`; nullopt
    // when none is.
    for (const auto& group : kiru::icon_resources()) {
        if (group.id != kiru::kMainIconGroup) continue;
        for (const auto& image : group.images) {
            if (image.width == size) return icon_fixture::decode(image.png);
        }
    }
    return std::nullopt;
}

std::uint32_t argb(const icon_fixture::Pixel& p) {
    // Alpha goes to the top byte: alpha 255, red 0x0E, green 0xA5, blue 0xE9 give 0xFF0EA5E9.
    return std::uint32_t{p.alpha} << 24 | std::uint32_t{p.red} << 16 | std::uint32_t{p.green} << 8 | p.blue;
}

TEST(WindowIconTest, TheMainWindowCarriesTheEmbeddedArtworkAtTheLargeIconSize) {
    struct Case {
        std::optional<std::string> gdk_scale;
        std::uint32_t size;
    };
    // With no scale the icon is 32 pixels; a scale of 2 and the fractional 2.5 both expect 64.
    const std::vector<Case> cases{{std::nullopt, 32}, {"2", 64}, {"2.5", 64}};
    for (const Case& c : cases) {
        const std::string label = c.gdk_scale ? "GDK_SCALE=" + *c.gdk_scale : "GDK_SCALE unset";
        // Each case starts its own session and client, so GDK_SCALE is in force from the client's
        // start.
        auto started = ClientSession::start();
        ASSERT_TRUE(started.ok()) << started.error().message;
        ClientSession& session = **started;
        session.site().page("/", "<!doctype html><title>icon</title>");
        Environment extra;
        if (c.gdk_scale) extra.set("GDK_SCALE", *c.gdk_scale);
        const auto launched =
            session.launch({.client_base_url = session.site().url("/"), .network = Network::Loopback, .extra_env = extra});
        ASSERT_TRUE(launched.ok()) << launched.error().message;
        const auto window = session.wait_for_main_window(kStartTimeout);
        ASSERT_TRUE(window.has_value()) << label << "\n" << session.client().transcript();

        const auto icons = window_icons(session.x().display(), *window);
        // The window must carry exactly one image, of the case's size, with width times height
        // pixels.
        ASSERT_EQ(icons.size(), 1u) << label;
        const WindowIcon& icon = icons.front();
        ASSERT_EQ(icon.width, c.size) << label;
        ASSERT_EQ(icon.height, c.size) << label;
        ASSERT_EQ(icon.argb.size(), std::size_t{c.size} * c.size) << label;

        const auto artwork = embedded_image(c.size);
        ASSERT_TRUE(artwork.has_value()) << c.size;
        // Pixels are stored row by row: at size 32 the point (31, 31) is index 31 * 32 + 31 =
        // 1023.
        const auto shown = [&](std::uint32_t x, std::uint32_t y) { return icon.argb[y * icon.width + x]; };
        // A transparent corner, the blue ground and the white letter.
        const std::uint32_t s = c.size;
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> points{
            {0, 0}, {s - 1, s - 1}, {s / 8, s / 2}, {s / 2, s / 8}, {s * 3 / 8, s / 2}};
        std::vector<std::uint32_t> colours;
        for (const auto& [x, y] : points) {
            EXPECT_EQ(shown(x, y), argb(artwork->at(x, y))) << label << " at " << x << "," << y;
            colours.push_back(argb(artwork->at(x, y)));
        }
        // The points are not all alike, so a blank icon cannot pass.
        EXPECT_EQ(colours[0] >> 24, 0u) << label;
        // The third point must be the blue ground and the fifth the white letter.
        EXPECT_EQ(colours[2], 0xFF0EA5E9u) << label;
        EXPECT_EQ(colours[4], 0xFFFFFFFFu) << label;
        // The sampled points name the place of a first mismatch; this count then holds every pixel
        // of the icon to the artwork.
        std::size_t differing = 0;
        for (std::uint32_t y = 0; y < s; ++y) {
            for (std::uint32_t x = 0; x < s; ++x) differing += shown(x, y) != argb(artwork->at(x, y));
        }
        EXPECT_EQ(differing, 0u) << label;
    }
}

}  // namespace
}  // namespace e2e

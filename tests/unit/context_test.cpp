/*
 * Checks the AppContext that kiru::build_context assembles from the embedded asset table: the
 * product identity and version, the window and page settings, the asset, ACL and page-script
 * tables, and the default window icon. Each test builds a fresh context through built_context().
 * The icon test compares the context's icon pixel by pixel with the 32 x 32 image read straight
 * from the icon file, so a change to that file shows up here.
 */
#include "context/build_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "context/embedded_pages.h"
#include "host/codec/semver.h"
#include "icon_fixture.h"

namespace {

// Creates a new asset table on the heap from embedded_asset_table() and hands ownership to
// build_context.
host::AppContext built_context() {
    return kiru::build_context(std::make_unique<host::EmbeddedAssetTable>(kiru::embedded_asset_table()));
}

TEST(Context, CarriesTheCompiledIdentity) {
    const host::AppContext context = built_context();
    EXPECT_EQ(context.config.product_name, "Kiru工具");
    EXPECT_EQ(context.config.version, "0.2.0");
    EXPECT_EQ(context.config.identifier, "com.kiru.client");
    EXPECT_EQ(context.package.name, "Kiru工具");
    EXPECT_EQ(context.package.authors, "kiru");
    EXPECT_EQ(context.package.description, "Kiru工具桌面客户端（WebView 壳）");
    EXPECT_EQ(context.package.package_name, "client-kiru");
    auto expected = host::parse_semver("0.2.0");
    ASSERT_TRUE(expected.ok());
    // The parsed 0.2.0 must be equal to the context's version under both == and the precedence
    // ordering.
    EXPECT_EQ(context.package.version, expected.value());
    EXPECT_EQ(host::precedence(context.package.version, expected.value()), std::strong_ordering::equal);
}

TEST(Context, OpensNoWindowOfItsOwnAndSetsNoPagePolicy) {
    const host::AppContext context = built_context();
    EXPECT_TRUE(context.config.windows.empty());
    EXPECT_TRUE(context.config.global_page_api);
    EXPECT_FALSE(context.config.csp.has_value());
    EXPECT_FALSE(context.config.freeze_prototype);
    EXPECT_TRUE(context.config.plugins.empty());
    ASSERT_TRUE(context.config.dev_url.has_value());
    EXPECT_EQ(context.config.dev_url->href(), "http://127.0.0.1:1420/");
    EXPECT_TRUE(std::holds_alternative<std::filesystem::path>(context.config.frontend_dist));
    EXPECT_NE(context.config.webview_install_mode, host::WebviewInstallMode::FixedRuntime);
}

TEST(Context, HoldsThePagesTablesAndPageApi) {
    const host::AppContext context = built_context();
    ASSERT_NE(context.assets, nullptr);
    EXPECT_TRUE(context.assets->get("/update.html").has_value());
    EXPECT_TRUE(context.assets->csp_hashes("/update.html").empty());
    EXPECT_TRUE(context.acl.has_app_manifest);
    // An exact count, so adding or removing one allowed command changes this number.
    EXPECT_EQ(context.acl.allowed_commands.size(), 99u);
    ASSERT_EQ(context.page_api_scripts.size(), 1u);
    EXPECT_NE(context.page_api_scripts.front().find("opener"), std::string::npos);
}

// The 32 x 32 image of the program's icon file, read from the file itself.
std::optional<icon_fixture::Decoded> icon_file_image_32() {
    // Reads the whole file as bytes; if the file cannot be opened, the vector is empty and the
    // size check returns nullopt.
    std::ifstream in(KIRU_ICON_FILE, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    // Little-endian readers over the raw bytes; the checks around each call keep the indexes
    // inside the file.
    const auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    // Six bytes is the smallest file whose image count u16(4) can be read.
    if (file.size() < 6) return std::nullopt;
    // The directory: a six-byte header, then sixteen bytes for each image.
    for (std::size_t entry = 6; entry + 16 <= file.size() && entry < 6 + 16 * u16(4); entry += 16) {
        // Bytes 0 and 1 of an entry are the width and height. Only an exact 32 by 32 entry is
        // taken, and the loop stops after the number of entries given in the header.
        if (file[entry] != 32 || file[entry + 1] != 32) continue;
        const std::size_t size = u32(entry + 8);
        const std::size_t offset = u32(entry + 12);
        // Written as size > file.size() - offset, after offset is known to fit, so the bound check
        // itself cannot overflow.
        if (offset > file.size() || size > file.size() - offset) return std::nullopt;
        // The first 32 x 32 entry is decoded and returned, and any later entry of the same size is
        // ignored.
        return icon_fixture::decode(std::span(file).subspan(offset, size));
    }
    return std::nullopt;
}

TEST(Context, CarriesTheProgramsIconAsTheDefaultWindowIcon) {
    const icon_fixture::ScopedEnv scale("GDK_SCALE", std::nullopt);
    const host::AppContext context = built_context();
    ASSERT_TRUE(context.default_window_icon.has_value());
    const host::DefaultWindowIcon& icon = *context.default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    // Four RGBA bytes for each of 32 x 32 pixels, 4096 bytes in all.
    ASSERT_EQ(icon.rgba.size(), std::size_t{4} * 32 * 32);

    const auto expected = icon_file_image_32();
    ASSERT_TRUE(expected.has_value()) << "no 32 x 32 image in " << KIRU_ICON_FILE;
    ASSERT_EQ(expected->width, 32u);
    // Counting mismatches gives one failure with a total instead of up to 1024 separate failures.
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < 32; ++y) {
        for (std::uint32_t x = 0; x < 32; ++x) {
            if (icon_fixture::pixel_at(icon.rgba, icon.width, x, y) != expected->at(x, y)) ++differing;
        }
    }
    EXPECT_EQ(differing, 0u);
    // Pixels of the artwork, red, green, blue and alpha in that order: a
    // transparent corner, the accent blue, the white mark in the middle.
    const std::pair<std::pair<std::uint32_t, std::uint32_t>, icon_fixture::Pixel> known[] = {
        {{0, 0}, {0, 0, 0, 0}}, {{5, 16}, {14, 165, 233, 255}}, {{16, 16}, {255, 255, 255, 255}}};
    // Each spot pixel is printed with describe() on failure, so the wrong colour can be read
    // directly.
    for (const auto& [at, pixel] : known) {
        EXPECT_EQ(icon_fixture::pixel_at(icon.rgba, icon.width, at.first, at.second), pixel)
            << at.first << "," << at.second << ": "
            << icon_fixture::describe(icon_fixture::pixel_at(icon.rgba, icon.width, at.first, at.second));
    }
}

}  // namespace

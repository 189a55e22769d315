#include "host/assets/embedded_assets.h"

#include <gtest/gtest.h>

#include <vector>

#include "context/embedded_pages.h"

namespace {

using host::EmbeddedAsset;
using host::EmbeddedAssetData;
using host::EmbeddedAssetTable;

// With one slot every path hashes to it, so a hand-made table needs no seed.
constexpr std::int32_t single_slot[] = {0};

EmbeddedAssetTable single_asset_table(const EmbeddedAsset& asset) {
    return EmbeddedAssetTable(EmbeddedAssetData{{&asset, 1}, single_slot, 0, {}});
}

// A real Brotli stream, taken from the compiled pages.
const EmbeddedAsset& compiled_index_page() {
    static const EmbeddedAssetTable table = kiru::embedded_asset_table();
    for (const EmbeddedAsset& asset : table) {
        if (asset.path == "/index.html") return asset;
    }
    ADD_FAILURE() << "no /index.html among the compiled pages";
    static const EmbeddedAsset none{};
    return none;
}

TEST(EmbeddedAssets, AStreamThatDoesNotDecodeToTheRecordedSizeGivesNothing) {
    const EmbeddedAsset& real = compiled_index_page();
    const auto plain = single_asset_table(real).get(real.path);
    ASSERT_TRUE(plain.has_value());
    ASSERT_EQ(plain->size(), real.plain_size);

    std::vector<std::uint8_t> longer(real.stored.begin(), real.stored.end());
    longer.push_back(0);
    const std::vector<std::uint8_t> shorter(real.stored.begin(), real.stored.end() - 1);
    const std::string_view garbage_text = "this is not a brotli stream";
    const std::span<const std::uint8_t> garbage(
        reinterpret_cast<const std::uint8_t*>(garbage_text.data()), garbage_text.size());

    const struct {
        EmbeddedAsset asset;
        const char* why;
    } cases[] = {
        {{real.path, real.stored, real.plain_size + 1, {}}, "recorded size too large"},
        {{real.path, real.stored, real.plain_size - 1, {}}, "recorded size too small"},
        {{real.path, longer, real.plain_size, {}}, "bytes after the stream"},
        {{real.path, shorter, real.plain_size, {}}, "stream cut short"},
        {{real.path, garbage, real.plain_size, {}}, "not a stream at all"},
        {{real.path, {}, real.plain_size, {}}, "no bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(single_asset_table(c.asset).get(real.path).has_value()) << c.why;
    }
}

TEST(EmbeddedAssets, CspHashesListTheTableWideOnesBeforeThePages) {
    static constexpr std::string_view table_hashes[] = {"'sha256-table'"};
    static constexpr std::string_view page_hashes[] = {"'sha256-page1'", "'sha256-page2'"};
    const EmbeddedAsset asset{"/a.html", {}, 0, page_hashes};
    const EmbeddedAssetTable table(EmbeddedAssetData{{&asset, 1}, single_slot, 0, table_hashes});

    EXPECT_EQ(table.csp_hashes("/a.html"),
              (std::vector<std::string_view>{"'sha256-table'", "'sha256-page1'", "'sha256-page2'"}));
    EXPECT_EQ(table.csp_hashes("/b.html"), (std::vector<std::string_view>{"'sha256-table'"}));
}

TEST(EmbeddedAssets, TheCompiledPagesCarryNoCspHashes) {
    const EmbeddedAssetTable table = kiru::embedded_asset_table();
    for (const EmbeddedAsset& asset : table) EXPECT_TRUE(table.csp_hashes(asset.path).empty());
    EXPECT_TRUE(table.csp_hashes("/missing.html").empty());
}

TEST(EmbeddedAssetsDeathTest, ASlotTableOfTheWrongShapeIsAFaultOfTheBuild) {
    const EmbeddedAsset asset{"/a.html", {}, 0, {}};
    static constexpr std::int32_t three_slots[] = {0, -1, -1};
    static constexpr std::int32_t outside[] = {1};
    EXPECT_DEATH(EmbeddedAssetTable(EmbeddedAssetData{{&asset, 1}, three_slots, 0, {}}),
                 "not a power of two");
    EXPECT_DEATH(EmbeddedAssetTable(EmbeddedAssetData{{&asset, 1}, outside, 0, {}}),
                 "outside the assets");
}

}  // namespace

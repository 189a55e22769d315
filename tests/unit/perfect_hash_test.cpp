/*
 * Checks that place_keys finds a seed and slot table in which every key hashes, through slot_of,
 * to a slot holding its own index, with unused slots at -1 and a power-of-two table size. Key sets
 * from empty to 200 names are tried, as well as near-identical keys. A repeated key must yield no
 * placement.
 */
#include "host/assets/perfect_hash.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using host::assets::place_keys;
using host::assets::slot_of;

// Every key must land, under the chosen seed, on the slot that names it.
void expect_separated(const std::vector<std::string_view>& keys) {
    const auto placement = place_keys(keys);
    ASSERT_TRUE(placement.has_value()) << keys.size() << " keys";
    const std::size_t slot_count = placement->slots.size();
    ASSERT_GE(slot_count, keys.size());
    // x & (x - 1) is zero only for a power of two or for zero, so an empty key set with no slots
    // also passes.
    EXPECT_EQ(slot_count & (slot_count - 1), 0u) << "not a power of two";
    std::size_t filled = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(placement->slots[slot_of(placement->seed, keys[i], slot_count)],
                  static_cast<std::int32_t>(i))
            << keys[i];
    }
    for (const std::int32_t slot : placement->slots) filled += slot != -1;
    EXPECT_EQ(filled, keys.size());
}

TEST(PerfectHash, SeparatesKeySetsOfEverySize) {
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("/page-" + std::to_string(i) + ".html");
    for (const std::size_t count : {0u, 1u, 2u, 3u, 17u, 200u}) {
        const std::vector<std::string_view> keys(names.begin(), names.begin() + count);
        expect_separated(keys);
    }
}

TEST(PerfectHash, SeparatesNearlyEqualKeys) {
    expect_separated({"", "/", "/index.html", "/Index.html", "/index.html ",
                      std::string_view("/index.html\0", 12), "/index.htm"});
}

TEST(PerfectHash, RepeatedKeysHaveNoPlacement) {
    const std::vector<std::string_view> keys{"/a.html", "/b.html", "/a.html"};
    EXPECT_FALSE(place_keys(keys).has_value());
}

}  // namespace

#pragma once

// The hash that places embedded assets in their slots. The build tool
// searches a seed under which every path lands in a slot of its own; the
// runtime table repeats the computation, so both must use this one header.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace host::assets {

// 64-bit FNV-1a over the seed's eight bytes followed by the key's.
[[nodiscard]] constexpr std::uint64_t seeded_fnv1a(std::uint64_t seed, std::string_view key) {
    constexpr std::uint64_t offset_basis = 0xcbf29ce484222325u;
    constexpr std::uint64_t prime = 0x100000001b3u;
    std::uint64_t hash = offset_basis;
    for (int shift = 0; shift < 64; shift += 8) {
        hash = (hash ^ ((seed >> shift) & 0xFFu)) * prime;
    }
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * prime;
    return hash;
}

// `slot_count` is a power of two.
[[nodiscard]] constexpr std::size_t slot_of(std::uint64_t seed, std::string_view key,
                                            std::size_t slot_count) {
    return static_cast<std::size_t>(seeded_fnv1a(seed, key) & (slot_count - 1));
}

// A seed and a slot table (key index per slot, -1 for none) under which
// every key has a slot of its own.
struct Placement {
    std::uint64_t seed = 0;
    std::vector<std::int32_t> slots;
};

// Searches seeds for a table of at least twice as many slots as keys,
// which keeps the search short, and doubles the table when no seed of the
// range separates the keys. Nothing when the keys repeat.
[[nodiscard]] inline std::optional<Placement> place_keys(std::span<const std::string_view> keys) {
    std::vector<std::string_view> sorted(keys.begin(), keys.end());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;

    constexpr std::size_t max_slot_count = std::size_t{1} << 20;
    constexpr std::uint64_t seeds_per_size = 1u << 16;
    std::size_t slot_count = 1;
    while (slot_count < 2 * keys.size()) slot_count *= 2;
    for (; slot_count <= max_slot_count; slot_count *= 2) {
        Placement placement{0, std::vector<std::int32_t>(slot_count)};
        for (; placement.seed < seeds_per_size; ++placement.seed) {
            std::fill(placement.slots.begin(), placement.slots.end(), -1);
            bool separated = true;
            for (std::size_t i = 0; i < keys.size() && separated; ++i) {
                std::int32_t& slot = placement.slots[slot_of(placement.seed, keys[i], slot_count)];
                separated = slot == -1;
                slot = static_cast<std::int32_t>(i);
            }
            if (separated) return placement;
        }
    }
    return std::nullopt;
}

}  // namespace host::assets

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One page compiled into the program, stored Brotli-compressed.
struct EmbeddedAsset {
    std::string_view path;
    std::span<const std::uint8_t> stored;
    std::size_t plain_size;
    std::span<const std::string_view> csp_hashes;
};

// The static data that the build tool generates: the assets, a slot table
// whose size is a power of two holding an index into `assets` or
// `empty_slot`, and the seed under which every path has a slot of its own.
struct EmbeddedAssetData {
    static constexpr std::int32_t empty_slot = -1;

    std::span<const EmbeddedAsset> assets;
    std::span<const std::int32_t> slots;
    std::uint64_t seed;
    std::span<const std::string_view> csp_hashes;  // the table-wide ones
};

// The read-only table of embedded pages, keyed by their exact path.
class EmbeddedAssetTable {
public:
    // Slot tables that are not a power of two in size or that point outside
    // the assets are faults of the build and end the process.
    explicit EmbeddedAssetTable(EmbeddedAssetData data);

    // The page's bytes, decompressed; nothing for an unknown path or a
    // stream that does not decompress to the recorded size.
    [[nodiscard]] std::optional<std::string> get(std::string_view path) const;

    // The table-wide content-security hashes followed by the page's.
    [[nodiscard]] std::vector<std::string_view> csp_hashes(std::string_view path) const;

    // Iteration over the assets as stored (path and compressed bytes).
    [[nodiscard]] auto begin() const { return data_.assets.begin(); }
    [[nodiscard]] auto end() const { return data_.assets.end(); }
    [[nodiscard]] std::size_t size() const { return data_.assets.size(); }

private:
    [[nodiscard]] const EmbeddedAsset* find(std::string_view path) const;

    EmbeddedAssetData data_;
};

}  // namespace host

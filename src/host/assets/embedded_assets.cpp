/*
 * Serves pages compiled into the program from a read-only, hash-addressed table. The constructor
 * checks the generated slot table once. After that, find hashes a path to one slot, follows it to
 * an asset and confirms an exact path match. get decompresses the asset's Brotli stream anew on
 * every call, and csp_hashes appends the page's hashes to the table-wide ones.
 */
#include "host/assets/embedded_assets.h"

#include <brotli/decode.h>

#include <memory>

#include "host/assets/perfect_hash.h"
#include "host/base/fatal.h"

namespace host {
namespace {

// Lets unique_ptr destroy the decoder on every return path of decompress.
struct DecoderDeleter {
    void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// Decodes into a buffer of exactly the recorded size: a stream that is
// corrupt, ends early, wants more room or leaves input over gives nothing.
std::optional<std::string> decompress(const EmbeddedAsset& asset) {
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;
    std::string plain(asset.plain_size, '\0');
    std::size_t available_in = asset.stored.size();
    const std::uint8_t* next_in = asset.stored.data();
    std::size_t available_out = plain.size();
    auto* next_out = reinterpret_cast<std::uint8_t*>(plain.data());
    // A single call with all the input and the whole output buffer, so the stream must finish
    // within it.
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    if (result != BROTLI_DECODER_RESULT_SUCCESS || available_in != 0 || available_out != 0) {
        return std::nullopt;
    }
    return plain;
}

bool is_power_of_two(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

EmbeddedAssetTable::EmbeddedAssetTable(EmbeddedAssetData data) : data_(data) {
    // slot_of masks the hash with the count minus one and expects a power of two. With 8 slots the
    // mask is 7, covering slots 0 to 7.
    if (!is_power_of_two(data_.slots.size())) {
        fatal("embedded asset table: slot count is not a power of two");
    }
    // Checking every slot here lets find index the assets without a bounds check.
    for (const std::int32_t slot : data_.slots) {
        if (slot != EmbeddedAssetData::empty_slot &&
            (slot < 0 || static_cast<std::size_t>(slot) >= data_.assets.size())) {
            fatal("embedded asset table: slot points outside the assets");
        }
    }
}

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view path) const {
    // Every path, known or not, maps to some slot.
    const std::int32_t slot = data_.slots[assets::slot_of(data_.seed, path, data_.slots.size())];
    if (slot == EmbeddedAssetData::empty_slot) return nullptr;
    const EmbeddedAsset& asset = data_.assets[static_cast<std::size_t>(slot)];
    // The hash only places the paths it was built from; any other path must
    // be told apart by its bytes.
    return asset.path == path ? &asset : nullptr;
}

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
    const EmbeddedAsset* asset = find(path);
    if (asset == nullptr) return std::nullopt;
    return decompress(*asset);
}

// An unknown path still gets the table-wide hashes.
std::vector<std::string_view> EmbeddedAssetTable::csp_hashes(std::string_view path) const {
    std::vector<std::string_view> hashes(data_.csp_hashes.begin(), data_.csp_hashes.end());
    if (const EmbeddedAsset* asset = find(path)) {
        hashes.insert(hashes.end(), asset->csp_hashes.begin(), asset->csp_hashes.end());
    }
    return hashes;
}

}  // namespace host

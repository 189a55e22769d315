/*
 * Decodes little-endian 16- and 32-bit values from a byte vector; at() throws when the bytes run
 * past its end. The bytes 78 56 34 12 give 0x12345678.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace host::trust {

inline std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

inline std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(le16(b, at)) | (static_cast<std::uint32_t>(le16(b, at + 2)) << 16);
}

}  // namespace host::trust

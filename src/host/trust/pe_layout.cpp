#include "host/trust/pe_layout.h"

#include <cstddef>

#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kLfanewOffset = 0x3C;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kChecksumField = 64;  // the same in PE32 and PE32+
constexpr std::uint64_t kSecurityDirectoryIndex = 4;
constexpr std::uint16_t kWinCertRevision2 = 0x0200;
constexpr std::uint16_t kWinCertTypePkcsSignedData = 0x0002;
constexpr std::uint64_t kWinCertHeaderSize = 8;

std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

Result<PeLayout> read_pe_layout(FileReader& file) {
    auto dos = file.read(0, kDosHeaderSize);
    if (!dos) return dos.error();
    if (dos->at(0) != 'M' || dos->at(1) != 'Z') return make_error(text::kNotExecutable);
    const std::uint64_t pe_offset = le32(*dos, kLfanewOffset);

    auto pe = file.read(pe_offset, 4 + kCoffHeaderSize);
    if (!pe) return pe.error();
    if (pe->at(0) != 'P' || pe->at(1) != 'E' || pe->at(2) != 0 || pe->at(3) != 0) {
        return make_error(text::kNotExecutable);
    }
    const std::uint64_t optional_size = le16(*pe, 4 + 16);
    const std::uint64_t optional_offset = pe_offset + 4 + kCoffHeaderSize;

    auto optional = file.read(optional_offset, optional_size);
    if (!optional) return optional.error();
    if (optional_size < 2) return make_error(text::kNotExecutable);
    const std::uint16_t magic = le16(*optional, 0);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return make_error(text::kNotExecutable);
    const std::uint64_t count_field = magic == kPe32Magic ? 92 : 108;
    const std::uint64_t directories = count_field + 4;
    if (optional_size < directories) return make_error(text::kNotExecutable);
    const std::uint64_t directory_count = le32(*optional, count_field);
    if (optional_size < directories + directory_count * kDataDirectorySize) {
        return make_error(text::kNotExecutable);
    }

    PeLayout layout;
    layout.checksum_offset = optional_offset + kChecksumField;
    if (directory_count <= kSecurityDirectoryIndex) return make_error(text::kNoSignature);
    const std::uint64_t entry = directories + kSecurityDirectoryIndex * kDataDirectorySize;
    layout.security_entry_offset = optional_offset + entry;
    // Unlike the other directories this one holds a file offset, not an address.
    layout.certificate_table_offset = le32(*optional, static_cast<std::size_t>(entry));
    layout.certificate_table_size = le32(*optional, static_cast<std::size_t>(entry + 4));
    if (layout.certificate_table_size == 0) return make_error(text::kNoSignature);
    const std::uint64_t headers_end = optional_offset + optional_size;
    if (layout.certificate_table_offset < headers_end || layout.certificate_table_offset > file.size() ||
        layout.certificate_table_size > file.size() - layout.certificate_table_offset) {
        return make_error(text::kMalformedSignature);
    }
    return layout;
}

Result<std::vector<unsigned char>> read_pkcs7_certificate(FileReader& file, const PeLayout& layout) {
    if (layout.certificate_table_size < kWinCertHeaderSize) return make_error(text::kMalformedSignature);
    auto header = file.read(layout.certificate_table_offset, kWinCertHeaderSize);
    if (!header) return header.error();
    const std::uint64_t length = le32(*header, 0);
    if (length <= kWinCertHeaderSize || length > layout.certificate_table_size) {
        return make_error(text::kMalformedSignature);
    }
    if (le16(*header, 4) != kWinCertRevision2 || le16(*header, 6) != kWinCertTypePkcsSignedData) {
        return make_error(text::kNoSignature);
    }
    return file.read(layout.certificate_table_offset + kWinCertHeaderSize, length - kWinCertHeaderSize);
}

}  // namespace host::trust

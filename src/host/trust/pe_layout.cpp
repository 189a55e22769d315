/*
 * Finds what an Authenticode signature covers in a PE file by reading, through bounded FileReader
 * calls, the DOS header, the PE signature and COFF header, the optional header's data directories
 * and the section table. read_pe_layout checks each field before using it and calls sections_end
 * to learn where section data stops. It then accepts the certificate table only as the aligned
 * tail of the file beyond that point. The result lists three ranges that skip the CheckSum field
 * and the security directory entry.
 */
#include "host/trust/pe_layout.h"

#include <algorithm>

#include "host/trust/little_endian.h"
#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
// The DOS header's 32-bit field here holds the file offset of the PE signature.
constexpr std::uint64_t kLfanewOffset = 0x3C;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kChecksumField = 64;       // the same in PE32 and PE32+
constexpr std::uint64_t kSizeOfHeadersField = 60;  // likewise
constexpr std::uint64_t kDataDirectorySize = 8;
constexpr std::uint64_t kSecurityDirectoryIndex = 4;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionRawSizeField = 16;
constexpr std::size_t kSectionRawPointerField = 20;
constexpr std::uint64_t kCertificateTableAlignment = 8;

// Where the last section's raw data ends (or the headers, when no section
// lies further). The section table must lie inside the headers, as a loader
// reads it.
Result<std::uint64_t> sections_end(FileReader& file, std::uint64_t table_offset, std::uint64_t count,
                                   std::uint64_t headers_end) {
    // count comes from a 16-bit field, so the product stays far below any overflow.
    if (table_offset + count * kSectionHeaderSize > headers_end) return make_error(text::kNotExecutable);
    auto table = file.read(table_offset, count * kSectionHeaderSize);
    if (!table) return table.error();
    std::uint64_t end = headers_end;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(i * kSectionHeaderSize);
        const std::uint64_t size = le32(*table, at + kSectionRawSizeField);
        // Sections with no raw data are skipped, so their pointer cannot push the end out.
        if (size != 0) end = std::max(end, le32(*table, at + kSectionRawPointerField) + size);
    }
    return end;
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
    // NumberOfSections sits two bytes into the COFF header and SizeOfOptionalHeader sixteen bytes
    // in, both after the four signature bytes.
    const std::uint64_t section_count = le16(*pe, 4 + 2);
    const std::uint64_t optional_size = le16(*pe, 4 + 16);
    const std::uint64_t optional_offset = pe_offset + 4 + kCoffHeaderSize;

    auto optional = file.read(optional_offset, optional_size);
    if (!optional) return optional.error();
    if (optional_size < 2) return make_error(text::kNotExecutable);
    const std::uint16_t magic = le16(*optional, 0);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return make_error(text::kNotExecutable);
    // The directory count sits at offset 92 in PE32 and 108 in PE32+, and the directories start
    // right after it.
    const std::uint64_t count_field = magic == kPe32Magic ? 92 : 108;
    const std::uint64_t directories = count_field + 4;
    if (optional_size < directories) return make_error(text::kNotExecutable);
    const std::uint64_t directory_count = le32(*optional, count_field);
    if (optional_size < directories + directory_count * kDataDirectorySize) {
        return make_error(text::kNotExecutable);
    }
    // Fewer than five directories means there is no security entry at index 4.
    if (directory_count <= kSecurityDirectoryIndex) return make_error(text::kNoSignature);
    const std::uint64_t entry = directories + kSecurityDirectoryIndex * kDataDirectorySize;
    // Unlike the other directories this one holds a file offset, not an address.
    const std::uint64_t table_offset = le32(*optional, static_cast<std::size_t>(entry));
    const std::uint64_t table_size = le32(*optional, static_cast<std::size_t>(entry + 4));
    if (table_size == 0) return make_error(text::kNoSignature);

    const std::uint64_t headers_end = le32(*optional, kSizeOfHeadersField);
    // The section table starts right after the optional header and must end inside the headers. So
    // headers_end is at least the end of the security entry, which keeps the three ranges below in
    // order.
    auto sections = sections_end(file, optional_offset + optional_size, section_count, headers_end);
    if (!sections) return sections.error();

    if (table_offset % kCertificateTableAlignment != 0 || table_offset < *sections ||
        table_offset > file.size() || table_size > file.size() - table_offset ||
        table_size > kMaxCertificateTableSize) {
        return make_error(text::kMalformedSignature);
    }
    // Whatever follows the table is covered by no signature.
    if (table_offset + table_size != file.size()) return make_error(text::kBadDigest);

    PeLayout layout;
    const std::uint64_t checksum = optional_offset + kChecksumField;
    const std::uint64_t security_entry = optional_offset + entry;
    // For a PE32 header at 0x80, the optional header starts at 0x98, so the ranges are [0, 0xD8),
    // [0xDC, 0x118) and [0x120, table_offset).
    layout.signed_ranges = {{0, checksum},
                            {checksum + 4, security_entry},
                            {security_entry + kDataDirectorySize, table_offset}};
    layout.certificate_table_offset = table_offset;
    layout.certificate_table_size = table_size;
    return layout;
}

}  // namespace host::trust

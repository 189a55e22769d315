#pragma once

#include <cstdint>
#include <vector>

#include "host/base/result.h"
#include "host/trust/file_reader.h"

namespace host::trust {

struct ByteRange {
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
};

// Real signatures take a few KiB; a table is never read beyond this.
inline constexpr std::uint64_t kMaxCertificateTableSize = 1 << 20;

// What the Authenticode signature of a PE file covers, and where the
// signature itself lies.
struct PeLayout {
    // In hashing order: everything before the table but the CheckSum field
    // and the certificate-table directory entry.
    std::vector<ByteRange> signed_ranges;
    std::uint64_t certificate_table_offset = 0;
    std::uint64_t certificate_table_size = 0;
};

// Reads the DOS header, the PE signature, the optional header (PE32 or PE32+)
// and the section table, and refuses a certificate table that is not the
// 8-byte aligned end of the file after the headers and every section, or that
// is larger than the cap. The image is hashed end to end, as the tools that
// sign and check real files do: whatever the section table says, every byte
// but the table and its two header fields is signed, so neither gaps nor
// unaligned sections leave a byte that a loader maps unsigned, and hashing
// costs no more than the file's size.
[[nodiscard]] Result<PeLayout> read_pe_layout(FileReader& file);

}  // namespace host::trust

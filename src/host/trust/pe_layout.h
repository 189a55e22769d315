#pragma once

#include <cstdint>
#include <vector>

#include "host/base/result.h"
#include "host/trust/file_reader.h"

namespace host::trust {

inline constexpr std::uint64_t kDataDirectorySize = 8;

// Where the parts that the Authenticode image hash leaves out lie in a PE file.
struct PeLayout {
    std::uint64_t checksum_offset = 0;         // the optional header's CheckSum, 4 bytes
    std::uint64_t security_entry_offset = 0;   // the certificate-table data directory, 8 bytes
    std::uint64_t certificate_table_offset = 0;
    std::uint64_t certificate_table_size = 0;  // 0 when the file carries none
};

// Reads the DOS header, the PE signature and the optional header (PE32 or
// PE32+) and checks that the certificate table, if any, lies after the
// headers and inside the file.
[[nodiscard]] Result<PeLayout> read_pe_layout(FileReader& file);

// The certificate of the first WIN_CERTIFICATE entry of the table, which must
// be a PKCS#7 SignedData of revision 2.0 (the only kind Authenticode uses).
[[nodiscard]] Result<std::vector<unsigned char>> read_pkcs7_certificate(FileReader& file, const PeLayout& layout);

}  // namespace host::trust

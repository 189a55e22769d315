#pragma once

#include <vector>

#include <openssl/evp.h>

#include "host/base/result.h"
#include "host/trust/file_reader.h"
#include "host/trust/pe_layout.h"

namespace host::trust {

// The Authenticode image hash: every byte of the file except the CheckSum
// field, the certificate-table directory entry and the certificate table.
// Bytes after the table are hashed too, so nothing can be appended to a
// signed file unnoticed.
[[nodiscard]] Result<std::vector<unsigned char>> image_hash(FileReader& file, const PeLayout& layout,
                                                            const EVP_MD* digest);

}  // namespace host::trust

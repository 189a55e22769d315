#pragma once

#include <vector>

#include <openssl/evp.h>

#include "host/base/result.h"
#include "host/trust/file_reader.h"
#include "host/trust/pe_layout.h"

namespace host::trust {

// The Authenticode image hash: the layout's signed ranges, in their order.
[[nodiscard]] Result<std::vector<unsigned char>> image_hash(FileReader& file, const PeLayout& layout,
                                                            const EVP_MD* digest);

}  // namespace host::trust

#pragma once

#include <vector>

#include "host/base/result.h"
#include "host/trust/file_reader.h"
#include "host/trust/pe_layout.h"

namespace host::trust {

// The DER of the PKCS#7 SignedData in the certificate table. The table must
// hold exactly one WIN_CERTIFICATE entry of revision 2.0 (the only kind
// Authenticode uses) and, after the DER, nothing but the zero padding up to
// the next 8-byte boundary: any other byte there would be signed by no one.
// Further signatures live inside the first one, not in further entries.
[[nodiscard]] Result<std::vector<unsigned char>> read_signed_data(FileReader& file, const PeLayout& layout);

}  // namespace host::trust

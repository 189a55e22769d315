#pragma once

#include <filesystem>

#include "host/base/result.h"

namespace host::trust {

// Checks the Authenticode signature of a PE file: the certificate table must
// be the end of the file and hold one signature and nothing else, the signed
// image hash must match the file, the signature must verify, and the signer's
// chain must end in a root of the system's trust store (OpenSSL's default
// paths, so SSL_CERT_FILE and SSL_CERT_DIR apply) with certificates fit for
// code signing, at the time of a valid time stamp or else now. A failure
// carries a one-sentence description for the user.
[[nodiscard]] Result<void> verify_installer_signature(const std::filesystem::path& file);

}  // namespace host::trust

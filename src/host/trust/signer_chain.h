#pragma once

#include <ctime>
#include <optional>

#include <openssl/pkcs7.h>

#include "host/base/result.h"

namespace host::trust {

// Builds the chain of the one signer from the certificates in the signature
// and the system's trust store, valid at the time stamped (or now when the
// signature carries no valid time stamp), and checks that it may sign code.
[[nodiscard]] Result<void> verify_signer_chain(PKCS7* pkcs7, std::optional<std::time_t> stamped);

}  // namespace host::trust

#pragma once

#include <ctime>
#include <optional>

#include <openssl/x509.h>

#include "host/base/result.h"
#include "host/trust/openssl_ptr.h"

namespace host::trust {

enum class Usage { CodeSigning, TimeStamping };

// The system's trust store (OpenSSL's default paths, so SSL_CERT_FILE and
// SSL_CERT_DIR apply), judging validity at `at`, or at the current time.
[[nodiscard]] X509StorePtr trust_store(std::optional<std::time_t> at);

// Builds the chain of `leaf` through `untrusted` to a root of `store`, valid
// at the store's time, and refuses weak links and links that may not vouch
// for `usage`: every certificate that restricts its extended key usage must
// allow that usage or any usage; a time-stamping leaf must name time stamping
// itself. A weak link is a certificate signed with MD2, MD4 or MD5, or an RSA
// key under 1,024 bits; SHA-1 signatures stay accepted.
[[nodiscard]] Result<void> verify_chain(X509_STORE* store, X509* leaf, STACK_OF(X509)* untrusted, Usage usage);

}  // namespace host::trust

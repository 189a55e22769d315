#pragma once

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "host/base/result.h"

namespace host::trust {

// The certificate of the signature's one signer, among those it carries;
// owned by `pkcs7`.
[[nodiscard]] Result<X509*> signer_certificate(PKCS7* pkcs7);

}  // namespace host::trust

#pragma once

#include <vector>

#include <openssl/evp.h>

#include "host/base/result.h"
#include "host/trust/openssl_ptr.h"

namespace host::trust {

// A decoded Authenticode signature: PKCS#7 SignedData whose content is an
// SpcIndirectDataContent naming the image hash and its algorithm.
struct AuthenticodeSignature {
    Pkcs7Ptr pkcs7;
    const EVP_MD* digest = nullptr;
    std::vector<unsigned char> image_hash;
    // The content's DER without its own tag and length: what the signer's
    // messageDigest attribute covers.
    std::vector<unsigned char> signed_content;
};

[[nodiscard]] Result<AuthenticodeSignature> decode_authenticode(const std::vector<unsigned char>& der);

// Checks the PKCS#7 signature over the signed content (not yet the chain).
// A SignedData that names a digest other than SHA-1 or SHA-2 is refused
// before anything is verified.
[[nodiscard]] Result<void> verify_signed_content(const AuthenticodeSignature& signature);

}  // namespace host::trust

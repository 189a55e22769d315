#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace host::trust {

// Whether `key` is one that real signers use and that costs a bounded
// amount to verify with: RSA of 1,024 to 16,384 bits whose public exponent
// fits the 32 bits of the desktop's own public-key blob; DSA whose p has
// 2,048 or 3,072 bits and whose q has at least 224 (the FIPS 186-4 sizes
// from 2,048 bits on, and the 3,072/224 that openssl makes; OpenSSL verifies
// with no q over 256 bits); EC on P-256, P-384 or P-521, the only curves the
// desktop's own check knows. Other types are left to OpenSSL.
[[nodiscard]] bool usable_signing_key(const EVP_PKEY* key);

// Whether every certificate of `bag` holds a usable signing key. Whatever
// the bag vouches for is verified with its keys, and a crafted one costs
// seconds per signature, so they are judged before any is used.
[[nodiscard]] bool usable_certificate_keys(STACK_OF(X509)* bag);

// Whether the two are one key: the same key spelled as rsaEncryption in
// one certificate and as id-RSASSA-PSS in another is still the same key.
[[nodiscard]] bool same_public_key(const EVP_PKEY* a, const EVP_PKEY* b);

}  // namespace host::trust

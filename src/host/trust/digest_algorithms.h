#pragma once

#include <cstddef>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace host::trust {

// SHA-1 or SHA-2 named by `algorithm`; nullptr for anything else. Signed
// files use no other digest, and OpenSSL leaks its digest chain when a
// SignedData names one it does not know, so those are refused up front.
[[nodiscard]] const EVP_MD* known_digest(const X509_ALGOR* algorithm);

// True when the SignedData's digest set and every signer name known digests.
[[nodiscard]] bool names_known_digests_only(const PKCS7* signed_data);

// Whether the `digest` of `data` is `expected`, compared in constant time.
[[nodiscard]] bool digest_equals(const EVP_MD* digest, const unsigned char* data, std::size_t length,
                                 const ASN1_OCTET_STRING* expected);

// Reads `chain` to its end, so that the digest BIOs in it have seen every
// byte, which is what OpenSSL's signer-info check reads the content digest
// from; false on a read error.
[[nodiscard]] bool read_through(BIO* chain);

}  // namespace host::trust

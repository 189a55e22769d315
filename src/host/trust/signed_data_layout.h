#pragma once

#include <cstddef>
#include <span>

#include "host/base/result.h"

namespace host::trust {

// Real signatures carry the signer's chain and an authority's: fewer than
// ten certificates in all. OpenSSL decodes each key as it parses, at a
// quarter of a millisecond a certificate, so the bags hold no more than this
// together.
inline constexpr std::size_t kMaxCertificates = 16;

// Refuses, from the DER alone and before OpenSSL parses a byte of it, a
// signature that is not laid out as Authenticode lays it out: a SignedData
// with exactly one digest algorithm and exactly one SignerInfo, and the same
// for the SignedData of every RFC 3161 token among that signer's unsigned
// attributes, whose certificates, with the signature's own, number at most
// kMaxCertificates. OpenSSL chains a digest per listed algorithm and
// verifies every signer, so each of those sets, filled up to the table's
// cap, would cost minutes or the stack.
[[nodiscard]] Result<void> check_signed_data_layout(std::span<const unsigned char> der);

}  // namespace host::trust

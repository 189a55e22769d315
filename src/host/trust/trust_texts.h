/*
 * Holds the fixed one-sentence failure texts the trust checks return through make_error. Each is a
 * string literal with static storage, so callers pass the pointer without copying or freeing it.
 */
#pragma once

// The verdicts in the words that users know from the desktop's own trust
// dialogs.
namespace host::trust::text {

inline constexpr const char* kFileNotFound = "The system cannot find the file specified.";
inline constexpr const char* kFileUnreadable = "An error occurred while reading or writing to a file.";
inline constexpr const char* kNotExecutable = "The file is not a valid executable image.";
inline constexpr const char* kNoSignature = "No signature was present in the subject.";
inline constexpr const char* kMalformedSignature =
    "Not a cryptographic message or the cryptographic message is not formatted correctly.";
// Returned when the image hash computed from the file differs from the one the signature carries.
inline constexpr const char* kBadDigest = "The digital signature of the object did not verify.";
// Returned when the signature names no signer or more than one, not only when a certificate is
// missing.
inline constexpr const char* kNoSignerCertificate =
    "The certificate for the signer of the message is invalid or not found.";
inline constexpr const char* kUntrustedRoot =
    "A certificate chain processed, but terminated in a root certificate which is not trusted by the "
    "trust provider.";
inline constexpr const char* kNoChain = "A certificate chain could not be built to a trusted root authority.";
inline constexpr const char* kExpired =
    "A required certificate is not within its validity period when verifying against the current "
    "system clock or the timestamp in the signed file.";
inline constexpr const char* kWrongUsage = "The certificate is not valid for the requested usage.";
// Returned when usable_certificate_keys rejects the certificates the signature carries.
inline constexpr const char* kBadCertificateSignature = "The signature of the certificate cannot be verified.";

}  // namespace host::trust::text

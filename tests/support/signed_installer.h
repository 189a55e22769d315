#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "temp_folder.h"
#include "time_stamp_authority.h"

namespace test_support {

enum class PeFormat { Pe32, Pe32Plus };

// A small but well-formed executable image: headers and one code section of
// `code_size` bytes (large ones make bodies worth a progress display), then a
// data section of `data_size` bytes unless that is 0; both multiples of 512.
void write_minimal_pe(const std::filesystem::path& file, PeFormat format = PeFormat::Pe32,
                      std::uint32_t code_size = 0x200, std::uint32_t data_size = 0);

// A real NSIS installer built by makensis: the stub's sections, then the
// installer's compressed data after the last section.
void write_nsis_installer(const std::filesystem::path& file);

enum class Signer {
    Trusted,                // a code-signing certificate under the trusted test root
    UntrustedRoot,          // a code-signing certificate under a root nobody trusts
    NotForCode,             // under the trusted root, but for TLS servers only
    Expired,                // valid from 2019-06-01 for a year only
    NotYetValid,            // valid from 2040-01-01 for a year only
    UnderServerOnlyCa,      // for code, under an intermediate limited to TLS servers
    Md5Certified,           // its certificate signed with MD5 by an RSA intermediate
    Rsa512,                 // an RSA key of 512 bits
    Rsa1024,                // an RSA key of 1,024 bits
    Sha1Certified,          // its certificate signed with SHA-1
    P384,                   // an EC key on P-384
    P521,                   // an EC key on P-521
    Secp112r1,              // an EC key on a broken 112-bit curve
    Secp256k1,              // an EC key on a curve the desktop's check does not know
    Dsa1024,                // a DSA key of 1,024 bits
    Dsa2048,                // a DSA key of 2,048 bits
    ExpiredForCodeAndTime,  // like Expired, but its usage lists time stamping as well
    Dsa2048WithQ160,        // a DSA key of 2,048 bits whose q has 160 bits, not a FIPS 186-4 size
    Dsa3072,                // a DSA key of 3,072 bits
    RsaExponentOf33Bits,    // an RSA key of 2,048 bits whose public exponent is 2^32 + 1
    KeyEnciphermentOnly,    // for code, but its key usage allows key encipherment only
    ExpiredRsa,             // like Expired, with an RSA key that a time-stamping authority spells as RSA-PSS
    UnderCrossSignedRoot,   // under an intermediate of a new root that the trusted root cross-signed;
                            // the bag holds the cross certificate
    UnderCrossSignedRootWithItsSelfSignedRoot,  // the same, with the new root's self-signed
                                                // certificate in front of the cross certificate
    UnderRsa512Root,        // under a root of its own with an RSA key of 512 bits, which its bag leaves out
    Dsa10000,               // a DSA key whose p has 10,000 bits, the most OpenSSL verifies with
    RsaExponentOf3071Bits,  // an RSA key of 3,072 bits whose public exponent has 3,071 bits
};

// Test certificate authorities, signers and time-stamping authorities, made
// with the openssl tool (back-dated through faketime where a validity window
// lies in the past) when first used, and signing with osslsigncode. Only the
// trusted root is put in the trust store.
class CodeSigningKit {
public:
    CodeSigningKit();

    void sign(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
              const std::string& digest = "sha256") const;

    // Signs with sha256 and has the signature time-stamped by a loopback
    // time-stamping authority that lives for this call.
    void sign_stamped(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                      const TimeStamp& stamp) const;

    // The trusted signer's certificate issued anew, under its serial number,
    // for the public key in `public_key` (PEM).
    [[nodiscard]] std::filesystem::path trusted_signer_for_key(const std::filesystem::path& public_key) const;

    // osslsigncode's own verdict against the trusted root, for signatures and time stamps.
    [[nodiscard]] bool osslsigncode_accepts(const std::filesystem::path& file) const;

    [[nodiscard]] std::filesystem::path trusted_root() const { return folder_.path() / "trusted-root.pem"; }
    // The kit's certificate of that name (PEM), made if need be.
    [[nodiscard]] std::filesystem::path certificate(const std::string& name) const;
    [[nodiscard]] std::filesystem::path empty_folder() const { return folder_.path() / "empty"; }

private:
    // Makes the named certificate, and its issuers first, unless its files exist.
    void make(const std::string& name) const;
    // osslsigncode with the signer's chain and key, and `options` before the files.
    void run_osslsigncode(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                          const std::string& options) const;

    TempFolder folder_;
};

// Points the trust store at the kit's trusted root alone for its lifetime.
class TrustStoreScope {
public:
    explicit TrustStoreScope(const CodeSigningKit& kit);
    ~TrustStoreScope();
    TrustStoreScope(const TrustStoreScope&) = delete;
    TrustStoreScope& operator=(const TrustStoreScope&) = delete;
};

// Flips every bit of the byte at `offset`.
void flip_byte(const std::filesystem::path& file, std::uintmax_t offset);

// The offset of the first byte of the image's code section.
inline constexpr std::uintmax_t kCodeSectionOffset = 0x200;

}  // namespace test_support

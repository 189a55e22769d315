#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace test_support {

enum class PeFormat { Pe32, Pe32Plus };

// A small but well-formed executable image: headers and one code section.
void write_minimal_pe(const std::filesystem::path& file, PeFormat format = PeFormat::Pe32);

enum class Signer {
    Trusted,         // a code-signing certificate under the trusted test root
    UntrustedRoot,   // a code-signing certificate under a root nobody trusts
    NotForCode,      // under the trusted root, but for TLS servers only
};

// Test certificate authorities and signers, made with the openssl tool, and
// signing with osslsigncode. Only the trusted root is put in the trust store.
class CodeSigningKit {
public:
    CodeSigningKit();

    void sign(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
              const std::string& digest = "sha256") const;

    // osslsigncode's own verdict against the trusted root.
    [[nodiscard]] bool osslsigncode_accepts(const std::filesystem::path& file) const;

    [[nodiscard]] std::filesystem::path trusted_root() const { return folder_.path() / "trusted-root.pem"; }
    [[nodiscard]] std::filesystem::path empty_folder() const { return folder_.path() / "empty"; }

private:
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

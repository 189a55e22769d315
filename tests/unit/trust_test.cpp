#include "host/trust/trust.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "signed_installer.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::CodeSigningKit;
using test_support::PeFormat;
using test_support::Signer;

struct Case {
    std::string name;
    // Makes the file under test at the given path.
    std::function<void(const CodeSigningKit&, const fs::path& work, const fs::path& file)> make;
    std::string expected;  // empty: the file is accepted
    bool osslsigncode_agrees = true;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void signed_image(const CodeSigningKit& kit, const fs::path& work, const fs::path& file, Signer signer,
                  const std::string& digest = "sha256", PeFormat format = PeFormat::Pe32) {
    test_support::write_minimal_pe(work / "unsigned.exe", format);
    kit.sign(work / "unsigned.exe", file, signer, digest);
}

void write_bytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

const char* const kNoSignature = "No signature was present in the subject.";
const char* const kBadDigest = "The digital signature of the object did not verify.";
const char* const kNotExecutable = "The file is not a valid executable image.";
const char* const kMalformed = "Not a cryptographic message or the cryptographic message is not formatted correctly.";

std::vector<Case> cases() {
    return {
        {"SignedSha256", [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Trusted); }, ""},
        {"SignedSha1",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Trusted, "sha1"); }, ""},
        {"SignedPe32Plus",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted, "sha256", PeFormat::Pe32Plus);
         },
         ""},
        {"Unsigned", [](auto&, auto&, auto& file) { test_support::write_minimal_pe(file); }, kNoSignature},
        {"CodeByteFlippedAfterSigning",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             test_support::flip_byte(file, test_support::kCodeSectionOffset + 5);
         },
         kBadDigest},
        {"HeaderByteFlippedAfterSigning",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             test_support::flip_byte(file, 0x44 + 4);  // the time stamp in the file header
         },
         kBadDigest},
        {"DataAppendedAfterSignature",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             std::ofstream(file, std::ios::binary | std::ios::app) << "payload";
         },
         kBadDigest, false},
        {"UntrustedRoot",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::UntrustedRoot); },
         "A certificate chain processed, but terminated in a root certificate which is not trusted by the trust "
         "provider."},
        {"SignerNotForCode",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::NotForCode); },
         "The certificate is not valid for the requested usage."},
        {"CertificateTableTruncated",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             fs::resize_file(file, fs::file_size(file) - 64);
         },
         kMalformed},
        {"SignatureBlobGarbled",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // The first bytes of the certificate after its 8-byte header: the PKCS#7 outer tag.
             test_support::flip_byte(file, 0x400 + 8);
         },
         kMalformed},
        {"Garbage", [](auto&, auto&, auto& file) { write_bytes(file, std::string(4096, 'G')); }, kNotExecutable},
        {"DosStubOnly", [](auto&, auto&, auto& file) { write_bytes(file, "MZ" + std::string(200, '\0')); },
         kNotExecutable},
        {"Empty", [](auto&, auto&, auto& file) { write_bytes(file, ""); }, kNotExecutable},
        {"Missing", [](auto&, auto&, auto&) {}, "The system cannot find the file specified."},
        // Opened without blocking, so a FIFO under the name is refused at once.
        {"Fifo", [](auto&, auto&, auto& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }, kNotExecutable, false},
    };
}

class VerifyInstallerSignature : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { kit_ = std::make_unique<CodeSigningKit>(); }
    static void TearDownTestSuite() { kit_.reset(); }

    static std::unique_ptr<CodeSigningKit> kit_;
};

std::unique_ptr<CodeSigningKit> VerifyInstallerSignature::kit_;

TEST_P(VerifyInstallerSignature, GivesTheVerdictOfTheTrustProvider) {
    const Case& c = GetParam();
    TempFolder work;
    const fs::path file = work.path() / "installer.exe";
    c.make(*kit_, work.path(), file);
    test_support::TrustStoreScope trust(*kit_);

    const host::Result<void> verdict = host::trust::verify_installer_signature(file);

    if (c.expected.empty()) {
        EXPECT_TRUE(verdict.ok()) << verdict.error().message;
    } else {
        ASSERT_FALSE(verdict.ok());
        EXPECT_EQ(verdict.error().message, c.expected);
    }
    if (c.osslsigncode_agrees && fs::exists(file)) {
        EXPECT_EQ(kit_->osslsigncode_accepts(file), verdict.ok()) << "osslsigncode disagrees";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, VerifyInstallerSignature, ::testing::ValuesIn(cases()),
                         [](const auto& row) { return row.param.name; });

TEST(VerifyInstallerSignatureTrustStore, RefusesASignatureTheStoreDoesNotKnow) {
    // Without the test root in the store the same good file is untrusted.
    CodeSigningKit kit;
    TempFolder work;
    signed_image(kit, work.path(), work.path() / "installer.exe", Signer::Trusted);
    {
        test_support::TrustStoreScope trust(kit);
        ASSERT_TRUE(host::trust::verify_installer_signature(work.path() / "installer.exe").ok());
    }
    setenv("SSL_CERT_FILE", kit.empty_folder().c_str(), 1);
    setenv("SSL_CERT_DIR", kit.empty_folder().c_str(), 1);
    const auto verdict = host::trust::verify_installer_signature(work.path() / "installer.exe");
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().message,
              "A certificate chain processed, but terminated in a root certificate which is not trusted by the trust "
              "provider.");
}

}  // namespace

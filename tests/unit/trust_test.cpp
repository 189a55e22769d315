/*
 * Tests host::trust::verify_installer_signature against files built on the spot. Each table row
 * makes a file in a temporary folder with one shared signing kit, opens the kit's trust store
 * scope, and compares the verdict's message with the expected text. For rows that allow it, the
 * verdict is also compared with whether osslsigncode accepts the file. LayoutCase rows check that
 * bytes outside every section's raw data are still covered by the digest. BoundedCase rows run the
 * check in a forked child under a CPU or data limit and on a small thread stack, and read the
 * message back through a pipe. Every parameterized test makes its file before it opens the store
 * scope.
 */
#include "host/trust/trust.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "crafted_signatures.h"
#include "host/trust/signed_data_layout.h"
#include "shell_tools.h"
#include "signed_installer.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::CodeSigningKit;
using test_support::PeFormat;
using test_support::SignedDataOf;
using test_support::Signer;
using test_support::Stamper;
using test_support::StampProtocol;
using test_support::TimeStamp;

// One row of the main table. `name` becomes the gtest name of the instance, so it must be unique
// and made only of letters, digits and underscores.
struct Case {
    std::string name;
    // Makes the file under test at the given path.
    std::function<void(const CodeSigningKit&, const fs::path& work, const fs::path& file)> make;
    // Compared word for word with the verdict's error message, so a refusal for a different reason
    // fails the row even though the file was still refused.
    std::string expected;  // empty: the file is accepted
    // False where osslsigncode's answer is not expected to match this check's verdict. Such rows
    // skip the cross-check at the end of the test.
    bool osslsigncode_agrees = true;
};

// Lets gtest print a failing parameter by its row name instead of dumping the struct's bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Writes a minimal unsigned image next to the target and has the kit sign it into `file`. The
// unsigned copy stays in `work`, and only `file` is passed to the check.
void signed_image(const CodeSigningKit& kit, const fs::path& work, const fs::path& file, Signer signer,
                  const std::string& digest = "sha256", PeFormat format = PeFormat::Pe32) {
    test_support::write_minimal_pe(work / "unsigned.exe", format);
    kit.sign(work / "unsigned.exe", file, signer, digest);
}

// Like signed_image, but the signed input is an installer whose data follows its last section.
// Rows that need a trailing region to move into or damage start here.
void signed_installer(const CodeSigningKit& kit, const fs::path& work, const fs::path& file) {
    test_support::write_nsis_installer(work / "setup.exe");
    kit.sign(work / "setup.exe", file, Signer::Trusted);
}

// Signs as signed_image does, then adds the time stamp that `stamp` describes. An empty `{}` stamp
// keeps every default of TimeStamp.
void stamped_image(const CodeSigningKit& kit, const fs::path& work, const fs::path& file, Signer signer,
                   const TimeStamp& stamp) {
    test_support::write_minimal_pe(work / "unsigned.exe");
    kit.sign_stamped(work / "unsigned.exe", file, signer, stamp);
}

// Moves the table of a signed installer to the place `where` picks.
void installer_with_table_at(const CodeSigningKit& kit, const fs::path& work, const fs::path& file,
                             const std::function<std::uint64_t(const test_support::ImageFacts&)>& where) {
    signed_installer(kit, work, file);
    // Integer division then multiplication rounds the chosen offset down to a multiple of 8. For
    // example, an offset of 0x1C05 becomes 0x1C00, so the moved table starts on an 8-byte
    // boundary.
    test_support::move_certificate_table(file, where(test_support::image_facts(file)) / 8 * 8);
}

// The certificates of the signature and, when it is stamped, of its RFC 3161 token.
std::size_t certificates_in(const fs::path& file, bool stamped = false) {
    // Adds the entry count of the signature's certificate bag to that of the first time-stamp
    // token's bag when `stamped` is set. The cap rows use this total to reach the limit exactly.
    return test_support::bag_entries(file).size() +
           (stamped ? test_support::bag_entries(file, SignedDataOf::FirstTimeStampToken).size() : 0);
}

// Truncates or creates `file` and writes `bytes` unchanged in binary mode. An empty string leaves
// a zero-length file.
void write_bytes(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// The expected messages that more than one row shares. Each verdict is compared with one of these
// texts exactly.
const char* const kNoSignature = "No signature was present in the subject.";
const char* const kBadDigest = "The digital signature of the object did not verify.";
const char* const kNotExecutable = "The file is not a valid executable image.";
const char* const kMalformed = "Not a cryptographic message or the cryptographic message is not formatted correctly.";
const char* const kNoChain = "A certificate chain could not be built to a trusted root authority.";
const char* const kExpired =
    "A required certificate is not within its validity period when verifying against the current system clock or "
    "the timestamp in the signed file.";
const char* const kWrongUsage = "The certificate is not valid for the requested usage.";
const char* const kWeakCertificate = "The signature of the certificate cannot be verified.";

// The same limit the checker enforces. Because the cap rows count against it, a change to the
// checker's constant moves both rows with it.
constexpr std::size_t kMaxCertificates = host::trust::kMaxCertificates;
const char* const kCrossRoot = "Kiru test cross-root";

// A Debian boot loader, signed by Debian's secure-boot key, whose root no test store holds.
const fs::path kDebianSigned = KIRU_DEBIAN_SIGNED_IMAGE;
// 3 << 30 is 3,221,225,472 bytes, well past what the bounded test lets the child allocate.
constexpr std::uint64_t kThreeGibibytes = 3ull << 30;

// Builds the main table fresh at each call. Each `make` lambda takes the kit, the work folder and
// the target path, and leaves at that path whatever the row needs, or nothing for Missing.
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
             // One byte inside the code section changes, so the recomputed image digest no longer
             // matches the signed one.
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
             // Appended bytes land after the certificate table, which sits at the end of the file.
             // The row expects them to change the digest rather than being ignored.
             std::ofstream(file, std::ios::binary | std::ios::app) << "payload";
         },
         kBadDigest},
        {"UntrustedRoot",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::UntrustedRoot); },
         "A certificate chain processed, but terminated in a root certificate which is not trusted by the trust "
         "provider."},
        {"SignerNotForCode",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::NotForCode); }, kWrongUsage},
        {"SignerForKeyEnciphermentOnly",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::KeyEnciphermentOnly); },
         kWrongUsage, false},
        {"CertificateTableTruncated",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // The table sits at the end of the file, so cutting 64 bytes shortens the signature
             // blob while the header still declares the full size.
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

        // A real installer: sections, then its data after the last one, all signed.
        {"NsisInstaller", [](auto& kit, auto& work, auto& file) { signed_installer(kit, work, file); }, ""},
        {"NsisInstallerWithResourcesOverRelocations",
         [](auto& kit, auto& work, auto& file) {
             test_support::write_nsis_installer(work / "setup.exe");
             test_support::run_last_section_over_a_new_one(work / "setup.exe");
             kit.sign(work / "setup.exe", file, Signer::Trusted);
         },
         ""},
        {"NsisInstallerDataByteFlipped",
         [](auto& kit, auto& work, auto& file) {
             signed_installer(kit, work, file);
             // The byte lies 100 bytes past the end of the sections, inside the installer's
             // trailing data. That data is covered by the signature, so the digest fails.
             test_support::flip_byte(file, test_support::image_facts(file).sections_end + 100);
         },
         kBadDigest},
        {"TableMovedIntoInstallerData",
         [](auto& kit, auto& work, auto& file) {
             // Moving the table into the trailing data leaves bytes that were hashed at signing
             // outside the range hashed now. That gives a digest mismatch rather than a layout
             // error.
             installer_with_table_at(kit, work, file, [](auto& at) { return at.sections_end + 0x100; });
         },
         kBadDigest},
        {"TableMovedIntoCodeSection",
         [](auto& kit, auto& work, auto& file) {
             // These three rows place the table where section data or the section table already
             // lies. An overlap like that is refused as malformed before any digest is taken.
             installer_with_table_at(kit, work, file, [](auto& at) { return at.first_section + 0x800; });
         },
         kMalformed},
        {"TableMovedIntoLastSection",
         [](auto& kit, auto& work, auto& file) {
             installer_with_table_at(kit, work, file, [](auto& at) { return at.last_section + 0x100; });
         },
         kMalformed},
        {"TableMovedOverSectionTable",
         [](auto& kit, auto& work, auto& file) {
             installer_with_table_at(kit, work, file, [](auto& at) { return at.section_table; });
         },
         kMalformed},
        {"SectionTableOutsideHeaders",
         [](auto& kit, auto& work, auto& file) {
             // Headers declared to end where the section table starts leave it unsigned.
             const fs::path plain = work / "unsigned.exe";
             test_support::write_minimal_pe(plain);
             const auto facts = test_support::image_facts(plain);
             // Overwrites the SizeOfHeaders field with the section table's own offset, so the
             // declared headers end exactly where the section table begins.
             test_support::put_le32(plain, facts.size_of_headers_field, facts.section_table);
             kit.sign(plain, file, Signer::Trusted);
             // Changes a byte of the section table after signing. The row expects the image to be
             // refused as not executable.
             test_support::flip_byte(file, facts.section_table + 1);
         },
         kNotExecutable, false},
        {"TableNotAligned",
         [](auto& kit, auto& work, auto& file) {
             // Three bytes of data after the section make the signer pad five zeros before the table.
             test_support::write_minimal_pe(work / "unsigned.exe");
             std::ofstream(work / "unsigned.exe", std::ios::binary | std::ios::app) << "abc";
             kit.sign(work / "unsigned.exe", file, Signer::Trusted);
             // Takes away the five padding zeros the signer inserted, so the table now starts
             // three bytes past an 8-byte boundary and the row expects the malformed message.
             test_support::remove_bytes_before_table(file, 5);
         },
         kMalformed},

        // Only the DER and its zero padding to the 8-byte boundary belong in the table.
        {"BytesInsideTable",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Lengthens the certificate entry with extra bytes after the DER, so the entry holds
             // more than the signature and its padding.
             test_support::grow_certificate_entry(file, "unsigned payload");
         },
         kMalformed, false},
        {"ZerosInsideTableBeyondPadding",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Eight zeros are a full extra 8-byte unit. That is more than any padding up to the
             // next boundary can need, so the entry is refused even though the bytes are zero.
             test_support::grow_certificate_entry(file, std::string(8, '\0'));
         },
         kMalformed, false},
        {"ZeroPaddingAfterTheSignature",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Pads the entry to its boundary with zeros, the one form of trailing bytes the table
             // accepts.
             test_support::pad_certificate_entry(file, '\0');
         },
         ""},
        {"NonZeroPaddingAfterTheSignature",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             test_support::pad_certificate_entry(file, '\x01');
         },
         kMalformed, false},
        {"SecondCertificateEntry",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // A second WIN_CERTIFICATE after the signature is refused as malformed rather than
             // ignored.
             test_support::add_certificate_entry(file, "unsigned");
         },
         kMalformed},
        {"DeclaredTableLargerThanFile",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // The `false` here keeps the file at its real size, so the declared table runs past
             // the end. The bounded row passes `true` and then checks that the file itself grew
             // past 3 GiB.
             test_support::declare_certificate_table(file, kThreeGibibytes, false);
         },
         kMalformed},

        // A genuine certificate does not make a signature that does not verify.
        {"SignatureValueFlipped",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Flips the last byte of the signer's signature value. The certificates stay genuine,
             // but the signature over the signed attributes no longer verifies.
             test_support::flip_last_byte_of(file, test_support::signature_value(file));
         },
         kBadDigest},
        {"SignedImageHashFlipped",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Damages the image hash carried inside the signed content, so it disagrees with the
             // file's hash even before the signature is checked.
             test_support::flip_last_byte_of(file, test_support::signed_image_hash(file));
         },
         kBadDigest},
        {"UnknownDigestInSignedData",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // The first SHA-256 identifier of the SignedData is its digest set's.
             test_support::replace_first(file, "\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01",
                                         "\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x7F",
                                         test_support::image_facts(file).table_offset);
         },
         kBadDigest},

        // Authenticode's layout, counted before anything is parsed: one digest
        // algorithm and one signer, in the signature and in each of its RFC
        // 3161 tokens, and a few certificates in all.
        {"TwoDigestAlgorithms",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Adds one more entry to the SignedData's digest-algorithm set, giving two where the
             // layout allows one.
             test_support::add_digest_algorithms(file, 1);
         },
         kMalformed, false},
        {"TwoSignerInfos",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Adds one copy of the signer info, so the SignedData holds two signers.
             test_support::add_signer_copies(file, 1);
         },
         kMalformed},
        {"CertificatesFillingTheCap",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // Tops the bag up to exactly the cap. For instance, with a cap of 16 and 3
             // certificates already present, 13 look-alikes are added, and the file must still be
             // accepted.
             test_support::add_issuer_look_alikes(file, kMaxCertificates - certificates_in(file));
         },
         ""},
        {"CertificatesOverTheCap",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             // One more than the filling row, so the bag ends one over the cap and the file is
             // refused as malformed.
             test_support::add_issuer_look_alikes(file, kMaxCertificates + 1 - certificates_in(file));
         },
         kMalformed, false},
        {"TimeStampTokenWithTwoDigestAlgorithms",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             test_support::add_digest_algorithms(file, 1, SignedDataOf::FirstTimeStampToken);
         },
         kMalformed, false},
        {"TimeStampTokenWithTwoSignerInfos",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             test_support::add_signer_copies(file, 1, SignedDataOf::FirstTimeStampToken);
         },
         kMalformed, false},
        // The cap counts the token's certificates with the signature's own.
        {"TimeStampTokenCertificatesFillingTheCap",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             // certificates_in(file, true) counts the token's bag together with the signature's,
             // so the look-alikes added to the token bring the combined total to the cap.
             test_support::add_issuer_look_alikes(file, kMaxCertificates - certificates_in(file, true),
                                                  SignedDataOf::FirstTimeStampToken);
         },
         ""},
        {"TimeStampTokenCertificatesOverTheCap",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             test_support::add_issuer_look_alikes(file, kMaxCertificates + 1 - certificates_in(file, true),
                                                  SignedDataOf::FirstTimeStampToken);
         },
         kMalformed, false},

        // Every link of the chain.
        {"IntermediateForServersOnly",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::UnderServerOnlyCa); },
         kWrongUsage, false},
        {"CertificateSignedWithMd5",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Md5Certified); },
         kWeakCertificate, false},
        {"Rsa512Key", [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Rsa512); },
         kWeakCertificate, false},
        {"Rsa1024Key", [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Rsa1024); }, ""},
        {"DsaKeyOf1024Bits",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Dsa1024); }, kWeakCertificate,
         false},
        {"DsaKeyOf2048Bits",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Dsa2048); }, ""},
        {"DsaKeyOf3072Bits",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Dsa3072); }, ""},
        // Keys that no real signer holds, refused before anything is verified with them.
        {"DsaKeyOf2048BitsWithA160BitQ",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Dsa2048WithQ160); },
         kWeakCertificate, false},
        {"DsaKeyOf10000Bits",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Dsa10000); },
         kWeakCertificate, false},
        {"RsaKeyWithA3071BitExponent",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::RsaExponentOf3071Bits); },
         kWeakCertificate, false},
        {"RsaKeyWithA33BitExponent",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::RsaExponentOf33Bits); },
         kWeakCertificate, false},
        // Nobody holds the private key of so large a modulus, so the signer's
        // certificate is issued anew for it after signing.
        {"RsaKeyOver16384Bits",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::Trusted);
             test_support::write_rsa_public_key(work / "rsa16392.pem", 16392);
             // Replaces the signer's certificate with one the kit issues for the 16392-bit public
             // key. The row expects the key size to be refused.
             test_support::replace_certificate(file, kit.trusted_signer_for_key(work / "rsa16392.pem"));
         },
         kWeakCertificate},
        // Only the curves that the desktop's check knows.
        {"EcKeyOnP384", [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::P384); }, ""},
        {"EcKeyOnP521", [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::P521); }, ""},
        {"EcKeyOnSecp112r1",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Secp112r1); },
         kWeakCertificate, false},
        {"EcKeyOnSecp256k1",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Secp256k1); },
         kWeakCertificate, false},
        {"CertificateSignedWithSha1",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Sha1Certified); }, ""},

        // Only the store holds trust anchors: a root in the bag links nothing.
        {"SignerUnderCrossSignedRoot",
         [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::UnderCrossSignedRoot); }, ""},
        {"SignerUnderCrossSignedRootWithItsSelfSignedRootFirst",
         [](auto& kit, auto& work, auto& file) {
             signed_image(kit, work, file, Signer::UnderCrossSignedRootWithItsSelfSignedRoot);
             // The assertions below only check how the signer laid out the bag. A failed ASSERT
             // inside the lambda returns from the lambda alone, and gtest still records the
             // failure.
             const auto bag = test_support::bag_entries(file);
             // The entry whose two names are both kCrossRoot is the self-signed root. The one
             // pairing kCrossRoot with the trusted root's name is the cross-signed copy, and the
             // row needs the self-signed one to come first.
             const auto root = std::find(bag.begin(), bag.end(), test_support::BagEntry{kCrossRoot, kCrossRoot});
             const auto cross =
                 std::find(bag.begin(), bag.end(), test_support::BagEntry{kCrossRoot, "Kiru test trusted-root"});
             ASSERT_LT(root, cross) << "DER order should put the self-signed root first";
         },
         "", false},

        // An expired signer is trusted only at the time of a valid stamp from its year of validity.
        {"ExpiredSigner", [](auto& kit, auto& work, auto& file) { signed_image(kit, work, file, Signer::Expired); },
         kExpired},
        {"ExpiredSignerStampedWhileValid",
         [](auto& kit, auto& work, auto& file) { stamped_image(kit, work, file, Signer::Expired, {}); }, ""},
        {"ExpiredSignerCountersignedWhileValid",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.protocol = StampProtocol::Authenticode});
         },
         ""},
        {"ExpiredSignerStampedAfterExpiry",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.time = "2021-01-01 12:00:00"});
         },
         kExpired},
        {"ExpiredSignerStampedByUntrustedAuthority",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.stamper = Stamper::UntrustedRoot});
         },
         kExpired},
        {"ExpiredSignerCountersignedByUntrustedAuthority",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::UntrustedRoot});
         },
         kExpired},
        {"ExpiredSignerStampedUnderCodeOnlyIntermediate",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.stamper = Stamper::UnderCodeOnlyCa});
         },
         kExpired, false},
        {"ExpiredSignerCountersignedByItself",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ExpiredCodeSigner});
         },
         kExpired},
        {"ExpiredSignerCountersignedByCertificateOfNoNamedUsage",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::NoNamedUsage});
         },
         kExpired, false},
        // A stamp must come from an authority that may do nothing else, never
        // from the signer's own certificate or key.
        {"ExpiredSignerForCodeAndTimeCountersignedByItself",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::ExpiredForCodeAndTime,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ExpiredForCodeAndTimeItself});
         },
         kExpired, false},
        {"ExpiredSignerCountersignedByAuthorityForCodeAndTime",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ForCodeAndTime});
         },
         kExpired, false},
        {"ExpiredSignerStampedWithItsOwnKey",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.stamper = Stamper::ExpiredSignersKey});
         },
         kExpired, false},
        {"ExpiredSignerCountersignedWithItsOwnKey",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ExpiredSignersKey});
         },
         kExpired, false},
        // A token must name its authority's certificate, so that no other
        // certificate for the same key can stand in for it.
        {"ExpiredSignerStampedByTokenThatDoesNotNameItsCertificate",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.names_its_certificate = false});
         },
         kExpired, false},
        // The same key spelled as RSA-PSS is still the signer's key; an
        // authority with an RSA-PSS key of its own counts.
        {"ExpiredSignerStampedByRsaPssAuthority",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.stamper = Stamper::RsaPss});
         },
         ""},
        {"ExpiredSignerCountersignedByRsaPssAuthority",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::RsaPss});
         },
         ""},
        {"ExpiredRsaSignerStampedWithItsKeyAsRsaPss",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::ExpiredRsa, {.stamper = Stamper::ExpiredRsaSignersKeyAsRsaPss});
         },
         kExpired, false},
        {"ExpiredRsaSignerCountersignedWithItsKeyAsRsaPss",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::ExpiredRsa,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ExpiredRsaSignersKeyAsRsaPss});
         },
         kExpired, false},
        // Both forms judge the authority alike: one that may sign certificates
        // only, or that is a CA, stamps nothing. openssl ts will not sign with
        // the first, so it has no RFC 3161 row.
        {"ExpiredSignerCountersignedByAuthorityForCertificateSigningOnly",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::CertificateSigningOnly});
         },
         kExpired, false},
        {"ExpiredSignerStampedByAuthorityThatIsACa",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.stamper = Stamper::ItselfACa});
         },
         kExpired, false},
        {"ExpiredSignerCountersignedByAuthorityThatIsACa",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ItselfACa});
         },
         kExpired, false},
        // The authority is judged at the time it stamped, as the signer is.
        {"ExpiredSignerStampedByAuthorityExpiredSince",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.stamper = Stamper::ExpiredSince});
         },
         ""},
        {"ExpiredSignerCountersignedByAuthorityExpiredSince",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .stamper = Stamper::ExpiredSince});
         },
         ""},
        // Only the first few stamps are weighed.
        {"ExpiredSignerStampedAfterAJunkStamp",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             test_support::add_junk_time_stamps(file, 1);
         },
         ""},
        {"ExpiredSignerStampedAfterThousandsOfJunkStamps",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             // Three thousand junk stamps come before the good one. Only the first few stamps are
             // weighed, so the good stamp is never reached and the expired signer is refused.
             test_support::add_junk_time_stamps(file, 3000);
         },
         kExpired, false},
        {"ExpiredSignerStampedOverOtherBytes",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.over_other_bytes = true});
         },
         kExpired},
        {"ExpiredSignerCountersignedOverOtherBytes",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired,
                           {.protocol = StampProtocol::Authenticode, .over_other_bytes = true});
         },
         kExpired},
        {"ExpiredSignerStampTimeAltered",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {});
             // The token's GeneralizedTime, a day later but still inside the signer's year.
             test_support::replace_first(file, "2020010112", "2020010212");
         },
         kExpired},
        {"ExpiredSignerCountersignatureTimeAltered",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::Expired, {.protocol = StampProtocol::Authenticode});
             // The countersignature's UTCTime signing time, likewise.
             test_support::replace_first(file, "2001011200", "2001021200");
         },
         kExpired},
        {"NotYetValidSignerStampedInTheFuture",
         [](auto& kit, auto& work, auto& file) {
             stamped_image(kit, work, file, Signer::NotYetValid, {.time = "2040-06-01 12:00:00"});
         },
         kExpired, false},
        {"SignerStampedNow",
         [](auto& kit, auto& work, auto& file) { stamped_image(kit, work, file, Signer::Trusted, {.time = ""}); },
         ""},

        // Real signed images that nobody here made.
        {"DebianSignedImage", [](auto&, auto&, auto& file) { fs::copy_file(kDebianSigned, file); }, kNoChain},
        {"DebianSignedImageByteFlipped",
         [](auto&, auto&, auto& file) {
             fs::copy_file(kDebianSigned, file);
             // copy_file carries over the source's permissions, which may not allow writing.
             // Adding owner_write lets flip_byte change the copy.
             fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
             test_support::flip_byte(file, test_support::image_facts(file).first_section + 0x1000);
         },
         kBadDigest},
    };
}

// Made once: its certificates take a while.
const CodeSigningKit& kit() {
    // A function-local static is built on first use, and C++ makes that initialization happen once
    // even under threads. Every test and every forked child then shares one kit.
    static const CodeSigningKit shared;
    return shared;
}

// An empty fixture: each instance gets its row through GetParam and needs no state of its own.
class VerifyInstallerSignature : public ::testing::TestWithParam<Case> {};

TEST_P(VerifyInstallerSignature, GivesTheVerdictOfTheTrustProvider) {
    const Case& c = GetParam();
    TempFolder work;
    const fs::path file = work.path() / "installer.exe";
    // The file is made before the store scope opens, so building it never depends on the test
    // store being in place.
    c.make(kit(), work.path(), file);
    // Held until the end of the test body, so the check below and the osslsigncode cross-check
    // both run with the kit's store in place.
    test_support::TrustStoreScope trust(kit());

    const host::Result<void> verdict = host::trust::verify_installer_signature(file);

    if (c.expected.empty()) {
        // On acceptance the rows expect ok(). The streamed message is evaluated only after a
        // failure, when verdict holds an error to print.
        EXPECT_TRUE(verdict.ok()) << verdict.error().message;
    } else {
        // ASSERT rather than EXPECT: reading error() from a successful verdict on the next line
        // would not be meaningful.
        ASSERT_FALSE(verdict.ok());
        EXPECT_EQ(verdict.error().message, c.expected);
    }
    // The Missing row leaves no file, so the cross-check is skipped for it as well as for rows
    // marked not to agree.
    if (c.osslsigncode_agrees && fs::exists(file)) {
        EXPECT_EQ(kit().osslsigncode_accepts(file), verdict.ok()) << "osslsigncode disagrees";
    }
}

// The third argument names each instance after its row, for example
// Files/VerifyInstallerSignature.GivesTheVerdictOfTheTrustProvider/Empty.
INSTANTIATE_TEST_SUITE_P(Files, VerifyInstallerSignature, ::testing::ValuesIn(cases()),
                         [](const auto& row) { return row.param.name; });

TEST(VerifyInstallerSignatureTrustStore, RefusesASignatureTheStoreDoesNotKnow) {
    // Without the test root in the store the same good file is untrusted.
    TempFolder work;
    signed_image(kit(), work.path(), work.path() / "installer.exe", Signer::Trusted);
    {
        // The inner block ends this scope before the variables are set below, so the second
        // verdict is taken without the kit's store.
        test_support::TrustStoreScope trust(kit());
        ASSERT_TRUE(host::trust::verify_installer_signature(work.path() / "installer.exe").ok());
    }
    // Both store variables point at an empty folder with overwrite set to 1, so any value already
    // in the environment is replaced for the one call below.
    setenv("SSL_CERT_FILE", kit().empty_folder().c_str(), 1);
    setenv("SSL_CERT_DIR", kit().empty_folder().c_str(), 1);
    const auto verdict = host::trust::verify_installer_signature(work.path() / "installer.exe");
    // Cleared before the assertions, so a failing ASSERT cannot return with the variables still
    // set for the tests that run after.
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().message,
              "A certificate chain processed, but terminated in a root certificate which is not trusted by the trust "
              "provider.");
}

TEST(VerifyInstallerSignatureTrustStore, RefusesARootOfTheStoreWithAWeakKey) {
    // The bag leaves the root out, so only the store offers its key.
    TempFolder work;
    signed_image(kit(), work.path(), work.path() / "installer.exe", Signer::UnderRsa512Root);
    // The store file holds the weak root alone. Because the bag leaves that root out, the check
    // can only meet its 512-bit key through the store.
    setenv("SSL_CERT_FILE", kit().certificate("rsa512-root").c_str(), 1);
    setenv("SSL_CERT_DIR", kit().empty_folder().c_str(), 1);
    const auto verdict = host::trust::verify_installer_signature(work.path() / "installer.exe");
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
    ASSERT_FALSE(verdict.ok());
    EXPECT_EQ(verdict.error().message, kWeakCertificate);
}

// Images whose sections leave bytes between or around their raw data, signed
// by osslsigncode: every byte before the table is signed, so the file
// verifies and a change to such a byte does not.
struct LayoutCase {
    // Names the instance, as Case::name does.
    std::string name;
    // Reshapes the unsigned image.
    std::function<void(const fs::path& plain)> reshape;
    // An absolute file offset chosen inside bytes that no section header maps. Flipping it must
    // break the digest, which shows that the bytes are hashed.
    std::uint64_t unlisted_byte;  // a byte that no section's raw data lists
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

// Each reshape writes the unsigned image at `plain` and then moves or resizes section data.
// Signing happens afterwards in the test, so osslsigncode signs the reshaped layout.
std::vector<LayoutCase> layout_cases() {
    using test_support::insert_gap;
    return {
        {"GapBeforeFirstSection",
         [](auto& plain) {
             test_support::write_minimal_pe(plain);
             insert_gap(plain, test_support::kCodeSectionOffset, 0x200);
         },
         0x300},
        {"GapBetweenSections",
         [](auto& plain) {
             test_support::write_minimal_pe(plain, PeFormat::Pe32, 0x200, 0x200);
             // Inserts 0x200 bytes at offset 0x400, so the unlisted byte 0x480 lies 0x80 into that
             // inserted run.
             insert_gap(plain, 0x400, 0x200);
         },
         0x480},
        // The loader rounds the pointer down to the file alignment and maps 0x400 to 0x47F too.
        {"RawPointerOffTheFileAlignment",
         [](auto& plain) {
             test_support::write_minimal_pe(plain);
             insert_gap(plain, test_support::kCodeSectionOffset, 0x280);
         },
         0x440},
        // The loader rounds the size up to the file alignment and maps 0x300 to 0x3FF too.
        {"RawSizeShortOfTheFileAlignment",
         [](auto& plain) {
             test_support::write_minimal_pe(plain, PeFormat::Pe32, 0x200, 0x200);
             // Offset 16 of a section header is its SizeOfRawData field. Setting it to 0x100
             // declares only half of the 0x200 bytes written, which leaves 0x380 past the declared
             // end.
             test_support::put_le32(plain, test_support::image_facts(plain).section_table + 16, 0x100);
         },
         0x380},
    };
}

class VerifyInstallerSignatureLayouts : public ::testing::TestWithParam<LayoutCase> {};

// First shows that the reshaped, signed image verifies with both checkers. Then it changes one
// unlisted byte and requires both to refuse it with a digest mismatch.
TEST_P(VerifyInstallerSignatureLayouts, SignsEveryByteBeforeTheTable) {
    const LayoutCase& c = GetParam();
    TempFolder work;
    const fs::path file = work.path() / "installer.exe";
    c.reshape(work.path() / "unsigned.exe");
    // Signed only after reshaping, so the signature covers the odd layout as osslsigncode hashes
    // it, gaps included.
    kit().sign(work.path() / "unsigned.exe", file, Signer::Trusted);
    test_support::TrustStoreScope trust(kit());

    const auto verdict = host::trust::verify_installer_signature(file);
    EXPECT_TRUE(verdict.ok()) << verdict.error().message;
    EXPECT_TRUE(kit().osslsigncode_accepts(file));

    // The byte is flipped in the signed file. Since it comes before the table, its offset is the
    // same as in the unsigned image.
    test_support::flip_byte(file, c.unlisted_byte);
    const auto changed = host::trust::verify_installer_signature(file);
    ASSERT_FALSE(changed.ok());
    EXPECT_EQ(changed.error().message, kBadDigest);
    EXPECT_FALSE(kit().osslsigncode_accepts(file));
}

INSTANTIATE_TEST_SUITE_P(Images, VerifyInstallerSignatureLayouts, ::testing::ValuesIn(layout_cases()),
                         [](const auto& row) { return row.param.name; });

// Files whose headers ask for far more work than any real image: each is
// checked in a child under a resource limit that the work would overrun, on
// a thread whose stack of 1 MiB is an eighth of the default.
struct BoundedCase {
    std::string name;
    std::function<void(const fs::path& work, const fs::path& file)> make;
    // A setrlimit resource such as RLIMIT_DATA or RLIMIT_CPU. It is set as both the soft and the
    // hard limit in the child.
    int resource;
    // Bytes for RLIMIT_DATA and seconds of processor time for RLIMIT_CPU.
    rlim_t limit;
    // Compared with the text the child sends, which is "accepted" when the file passes.
    std::string expected;
};

void PrintTo(const BoundedCase& c, std::ostream* out) { *out << c.name; }

std::vector<BoundedCase> bounded_cases() {
    return {
        // A sparse file whose table runs over 3 GiB to its end; reading it would
        // need twelve times the data space the child has.
        {"TableOfThreeGibibytes",
         [](auto& work, auto& file) {
             signed_image(kit(), work, file, Signer::Trusted);
             test_support::declare_certificate_table(file, kThreeGibibytes, true);
             // Confirms the sparse file really extends past 3 GiB, so the limit is tested against
             // a table the file does hold.
             ASSERT_GT(fs::file_size(file), kThreeGibibytes);
         },
         RLIMIT_DATA, 256ul << 20, kMalformed},
        // 65,535 sections that share one MiB of raw data: hashed section by
        // section that would be 64 GiB, a minute of processor time or more,
        // beyond the child's 20 seconds. The headers changed after signing.
        {"SectionsSharingTheirData",
         [](auto& work, auto& file) {
             test_support::write_minimal_pe(work / "unsigned.exe", PeFormat::Pe32, 1u << 20);
             kit().sign(work / "unsigned.exe", file, Signer::Trusted);
             // 0xFFFF is 65,535 sections, all pointing at the first section's one MiB of raw data.
             test_support::repeat_first_section(file, 0xFFFF);
         },
         RLIMIT_CPU, 20, kBadDigest},
        // 80,000 digest algorithms that nobody signed, 721 KB: a digest chained
        // for each and read through recursively would take minutes, then the
        // stack.
        {"EightyThousandDigestAlgorithms",
         [](auto& work, auto& file) {
             signed_image(kit(), work, file, Signer::Trusted);
             test_support::add_digest_algorithms(file, 79'999);
             // 80,000 entries in over 720,000 bytes is at least 9 bytes each, which confirms the
             // entries really landed in the file.
             ASSERT_GT(fs::file_size(file), 720'000u);
         },
         RLIMIT_CPU, 20, kMalformed},
    };
}

// The verdict on `file`, reached on a thread with a stack of 1 MiB.
std::string verdict_on_a_small_stack(const fs::path& file) {
    struct Job {
        // A reference to the caller's path. That is valid only because pthread_join below waits
        // for the thread before `job` goes out of scope.
        const fs::path& file;
        std::string message;
    } job{file, {}};
    pthread_attr_t attributes;
    pthread_t thread;
    // 1 << 20 is 1,048,576 bytes. The chained conditions stop at the first failing call, and any
    // failure ends the process with code 2.
    if (pthread_attr_init(&attributes) != 0 || pthread_attr_setstacksize(&attributes, 1 << 20) != 0 ||
        pthread_create(
            &thread, &attributes,
            [](void* argument) -> void* {
                auto* of = static_cast<Job*>(argument);
                const auto verdict = host::trust::verify_installer_signature(of->file);
                // Reduces the verdict to one string, "accepted" or the error text, which the
                // bounded test compares with its row.
                of->message = verdict.ok() ? "accepted" : verdict.error().message;
                return nullptr;
            },
            &job) != 0 ||
        pthread_join(thread, nullptr) != 0) {
        // Exits at once because this runs inside the forked child. Code 2 is the same code used
        // when setrlimit fails.
        _exit(2);
    }
    return job.message;
}

class VerifyInstallerSignatureBounds : public ::testing::TestWithParam<BoundedCase> {};

// Forks so that the limit and any crash stay in the child. The parent reads the message to the
// pipe's end, reaps the child, and only then checks the exit status and the text.
TEST_P(VerifyInstallerSignatureBounds, RefusesAtOnceWithinTheLimit) {
    const BoundedCase& c = GetParam();
    TempFolder work;
    const fs::path file = work.path() / "installer.exe";
    c.make(work.path(), file);
    // Opened before fork, so the child inherits whatever the scope set up.
    test_support::TrustStoreScope trust(kit());

    int verdict_pipe[2];
    ASSERT_EQ(pipe(verdict_pipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Whatever happens, the child leaves here and never returns to the test runner.
        int code = 4;
        try {
            // The child closes its copy of the read end, leaving the parent as the only reader.
            close(verdict_pipe[0]);
            // Soft and hard limits are equal, so the child cannot raise them again. Passing a CPU
            // soft limit sends SIGXCPU, which ends the child by a signal.
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(c.resource, &limit) != 0) _exit(2);
            const std::string message = verdict_on_a_small_stack(file);
            // Code 0 only when every byte of the message was written in one call, and 3 for a
            // short or failed write.
            code =
                write(verdict_pipe[1], message.data(), message.size()) == static_cast<ssize_t>(message.size()) ? 0 : 3;
        } catch (...) {
        }
        // _exit skips atexit handlers and static destructors, so the child runs none of the test
        // runner's shutdown and does not flush stdio buffers it inherited.
        _exit(code);
    }
    // The parent closes its write end. Otherwise read would never see end of file after the child
    // exits.
    close(verdict_pipe[1]);
    std::string message;
    char block[256];
    // Reads in 256-byte blocks until read returns 0 at end of file, or -1 on an error, and appends
    // each block.
    for (ssize_t got; (got = read(verdict_pipe[0], block, sizeof block)) > 0;)
        message.append(block, static_cast<std::size_t>(got));
    close(verdict_pipe[0]);
    int status = 0;
    // Reaps the child, which also keeps it from lingering as a zombie after the test.
    ASSERT_EQ(waitpid(child, &status, 0), child);

    // A child killed by a signal, such as SIGXCPU past the CPU limit or a crash on the small
    // stack, has no exit code. The assertion stops there and prints the signal number.
    ASSERT_TRUE(WIFEXITED(status)) << "the check died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the check failed to allocate (4) or to answer (3)";
    EXPECT_EQ(message, c.expected);
}

// Named after each row's name, as the other two suites are.
INSTANTIATE_TEST_SUITE_P(Files, VerifyInstallerSignatureBounds, ::testing::ValuesIn(bounded_cases()),
                         [](const auto& row) { return row.param.name; });

}  // namespace

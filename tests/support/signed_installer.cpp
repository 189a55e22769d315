/*
 * Builds the fixtures that signed-image tests need: a minimal PE image written byte by byte, a
 * small NSIS installer, and a kit of openssl-made keys and certificates from which osslsigncode
 * signs images, with or without a time stamp from a local authority. Every certificate is declared
 * in a static identity table. `make` builds one on demand, first building its issuer and any
 * identity whose key it reuses. Its `-chain.pem` file in the kit folder serves as the cache
 * marker. Signing picks a chain or bag file and the signer's key, then runs osslsigncode.
 * TrustStoreScope points OpenSSL's trust store variables at the kit while it lives.
 */
#include "signed_installer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "crafted_signatures.h"
#include "shell_tools.h"

namespace test_support {
namespace {

// Writes little-endian, low byte first: 0x014C becomes the bytes 4C 01. There is no bounds check,
// so `at + 1` must lie inside `b`.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// Byte `i` takes bits 8i to 8i+7, so 0x60000020 is written as 20 00 00 60.
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Same order over 8 bytes. It is used for the PE32+ fields that are 64 bits wide.
void put64(std::vector<unsigned char>& b, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Each returned name must match an entry of `identities()`, or `identity` throws "no certificate
// named".
std::string signer_name(Signer signer) {
    switch (signer) {
        case Signer::Trusted: return "trusted-signer";
        case Signer::UntrustedRoot: return "untrusted-signer";
        case Signer::NotForCode: return "server-only";
        case Signer::Expired: return "expired-signer";
        case Signer::NotYetValid: return "future-signer";
        case Signer::UnderServerOnlyCa: return "under-server-only-ca";
        case Signer::Md5Certified: return "md5-certified";
        case Signer::Rsa512: return "rsa512-signer";
        case Signer::Rsa1024: return "rsa1024-signer";
        case Signer::Sha1Certified: return "sha1-certified";
        case Signer::P384: return "p384-signer";
        case Signer::P521: return "p521-signer";
        case Signer::Secp112r1: return "secp112r1-signer";
        case Signer::Secp256k1: return "secp256k1-signer";
        case Signer::Dsa1024: return "dsa1024-signer";
        case Signer::Dsa2048: return "dsa2048-signer";
        case Signer::ExpiredForCodeAndTime: return "expired-code-and-time";
        case Signer::Dsa2048WithQ160: return "dsa2048-q160-signer";
        case Signer::Dsa3072: return "dsa3072-signer";
        case Signer::RsaExponentOf33Bits: return "rsa-e33-signer";
        case Signer::KeyEnciphermentOnly: return "key-encipherment-signer";
        case Signer::ExpiredRsa: return "expired-rsa-signer";
        // Both cases sign with the same certificate and key. They differ only in the bag that
        // `bag_of` gives them.
        case Signer::UnderCrossSignedRoot:
        case Signer::UnderCrossSignedRootWithItsSelfSignedRoot: return "cross-signer";
        case Signer::UnderRsa512Root: return "under-rsa512-root";
        case Signer::Dsa10000: return "dsa10000-signer";
        case Signer::RsaExponentOf3071Bits: return "rsa-e3071-signer";
    }
    // Reached only for a value outside the listed enumerators. `make` then finds no identity named
    // "" and throws.
    return {};
}

}  // namespace

// Lays out an MZ header whose e_lfanew points to the PE signature at 0x40. The COFF header follows
// at 0x44, then the optional header, then the section table. Section raw data starts at
// kCodeSectionOffset.
void write_minimal_pe(const std::filesystem::path& file, PeFormat format, std::uint32_t code_size,
                      std::uint32_t data_size) {
    // The sizes must be multiples of the 0x200 FileAlignment written below. Code must be non-empty
    // because its first byte becomes the entry point's `ret`.
    if (code_size == 0 || code_size % 0x200 != 0 || data_size % 0x200 != 0) {
        throw std::invalid_argument("section sizes must be multiples of 0x200");
    }
    // `size` serves as both the virtual size and the raw size of a section.
    struct Section {
        char name[8];
        std::uint32_t size;
        std::uint32_t characteristics;
    };
    // The 6-character names are zero-padded to 8 bytes. The flags mark .text as code, execute and
    // read, and .data as initialized data, read and write.
    std::vector<Section> sections = {{".text", code_size, 0x60000020}};
    if (data_size != 0) sections.push_back({".data", data_size, 0xC0000040});

    const bool plus = format == PeFormat::Pe32Plus;
    // These are the standard optional header sizes with 16 data directories.
    const std::size_t optional_size = plus ? 240 : 224;
    // The image is zero-filled, so every field not set below, and every data directory, stays
    // zero. The image therefore has no imports and no certificate table.
    std::vector<unsigned char> image(kCodeSectionOffset + code_size + data_size, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // The bytes after "PE" are already zero, which completes the 4-byte signature.
    put32(image, 0x3C, 0x40);
    image[0x40] = 'P';
    image[0x41] = 'E';
    const std::size_t coff = 0x44;
    // Machine is AMD64 or i386. The characteristics at coff+18 are executable plus
    // large-address-aware, or executable plus 32-bit machine.
    put16(image, coff, plus ? 0x8664 : 0x014C);
    put16(image, coff + 2, static_cast<std::uint16_t>(sections.size()));
    put16(image, coff + 16, static_cast<std::uint16_t>(optional_size));
    put16(image, coff + 18, plus ? 0x0022 : 0x0102);

    // The optional header follows the 20-byte COFF header, at 0x58.
    const std::size_t opt = coff + 20;
    // Magic, linker version, SizeOfCode, then AddressOfEntryPoint and BaseOfCode. Both are 0x1000,
    // the RVA of .text, so execution starts at the `ret`.
    put16(image, opt, plus ? 0x20B : 0x10B);
    image[opt + 2] = 1;
    put32(image, opt + 4, code_size);
    put32(image, opt + 16, 0x1000);
    put32(image, opt + 20, 0x1000);
    // PE32+ has no BaseOfData, so its 64-bit ImageBase takes offset 24. PE32 puts BaseOfData there
    // and a 32-bit ImageBase at 28.
    if (plus) {
        put64(image, opt + 24, 0x140000000);
    } else {
        put32(image, opt + 24, 0x2000);
        put32(image, opt + 28, 0x400000);
    }
    // SectionAlignment 0x1000, FileAlignment 0x200, OS and subsystem major versions 6,
    // SizeOfHeaders 0x200, and subsystem 3 (console).
    put32(image, opt + 32, 0x1000);
    put32(image, opt + 36, 0x200);
    put16(image, opt + 40, 6);
    put16(image, opt + 48, 6);
    put32(image, opt + 60, 0x200);
    put16(image, opt + 68, 3);
    // Stack and heap reserve and commit, then NumberOfRvaAndSizes. The offsets differ because
    // these four fields are 64-bit in PE32+.
    if (plus) {
        put64(image, opt + 72, 0x100000);
        put64(image, opt + 80, 0x1000);
        put64(image, opt + 88, 0x100000);
        put64(image, opt + 96, 0x1000);
        put32(image, opt + 108, 16);
    } else {
        put32(image, opt + 72, 0x100000);
        put32(image, opt + 76, 0x1000);
        put32(image, opt + 80, 0x100000);
        put32(image, opt + 84, 0x1000);
        put32(image, opt + 92, 16);
    }

    // RVAs advance by each size rounded up to 0x1000, while raw offsets are packed. For example,
    // code_size 0x1200 gives .text RVA 0x1000 and .data RVA 0x3000, with .data's raw data at
    // kCodeSectionOffset + 0x1200.
    std::uint32_t address = 0x1000;
    std::uint32_t raw = static_cast<std::uint32_t>(kCodeSectionOffset);
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Each 40-byte header holds the name, VirtualSize (+8), VirtualAddress (+12),
        // SizeOfRawData (+16), PointerToRawData (+20) and Characteristics (+36).
        const std::size_t header = opt + optional_size + 40 * i;
        for (std::size_t c = 0; c < 8; ++c) image[header + c] = static_cast<unsigned char>(sections[i].name[c]);
        put32(image, header + 8, sections[i].size);
        put32(image, header + 12, address);
        put32(image, header + 16, sections[i].size);
        put32(image, header + 20, raw);
        put32(image, header + 36, sections[i].characteristics);
        address += (sections[i].size + 0xFFF) / 0x1000 * 0x1000;
        raw += sections[i].size;
    }
    // SizeOfImage is the rounded address after the last section. A lone 0x200-byte .text gives
    // 0x2000.
    put32(image, opt + 56, address);

    image[kCodeSectionOffset] = 0xC3;  // ret
    // The remaining bytes get a position-dependent filler (i*7, truncated to 8 bits) rather than
    // zeros.
    for (std::size_t i = kCodeSectionOffset + 1; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7);
    // Creates or truncates `file` and writes the whole image in one call.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

namespace {

// One certificate of the kit.
struct Identity {
    // Also the base name of the identity's files in the kit folder: .key, .csr, .pem, -issuers.pem
    // and -chain.pem.
    std::string name;
    std::string issuer;  // empty for a self-signed root
    // "ec:" and a curve; "rsa:" or "rsa-pss:" and a size, then ":" and a public
    // exponent if not the default; "dsa:" and a size, then ":" and the size of
    // q if not the default; "same:" and another's name for a copy of its key;
    // "rsa-of:" and another's name for its RSA-PSS key spelled as plain RSA;
    // "dsa-parameters:" and a file of DSA parameters (generating those of
    // 10,000 bits takes minutes); "rsa-exponent-bits:" and the sizes of the
    // modulus and the public exponent, for an exponent that openssl will not
    // make.
    std::string key;
    // Its text is written to `<name>.ext` by the constructor and passed to openssl with -extfile.
    std::string extensions;  // the name of an extension set below
    std::string from;        // the date of issue as faketime reads it; empty for now
    // The validity in days, counted from `from`.
    int days;
    // Passed to openssl x509 as `-<digest>`, for example -md5.
    std::string digest;   // what its issuer signs it with
    // For example, cross-certificate's CN becomes "Kiru test cross-root", naming the same subject
    // as cross-root, whose key it also copies.
    std::string subject = {};  // the name its subject shares with another's; empty for its own
};

const std::string kEc = "ec:P-256";
// Roots and authorities that must be valid in 2020 as well as now.
const std::string kLongAgo = "2015-01-01 00:00:00";

// Pairs of a set name and the openssl extension lines for it. The function-local static is built
// once.
const std::vector<std::pair<std::string, std::string>>& extension_sets() {
    static const std::vector<std::pair<std::string, std::string>> sets = {
        {"ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"},
        // Longer than the "ca" set, so that DER sorts a cross certificate
        // after the self-signed one of the root it names.
        {"cross-ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                     "subjectAltName=DNS:cross-signed.kiru.test\n"},
        {"server-ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                      "extendedKeyUsage=serverAuth\n"},
        {"code-ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                    "extendedKeyUsage=codeSigning\n"},
        {"code", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"},
        {"code-key-encipherment",
         "basicConstraints=CA:FALSE\nkeyUsage=critical,keyEncipherment\nextendedKeyUsage=codeSigning\n"},
        {"server", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"},
        {"unnamed", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"},
        {"tsa", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=critical,timeStamping\n"},
        {"tsa-certificate-signing", "basicConstraints=CA:FALSE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                                    "extendedKeyUsage=critical,timeStamping\n"},
        {"tsa-ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature\n"
                   "extendedKeyUsage=critical,timeStamping\n"},
        {"code-and-time", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=critical,codeSigning,timeStamping\n"},
    };
    return sets;
}

// Order matters: `serial_of` numbers each certificate by its position, so inserting an entry
// renumbers every later one. Names must be unique, because `identity` returns the first match.
const std::vector<Identity>& identities() {
    static const std::vector<Identity> all = {
        {"trusted-root", "", kEc, "ca", kLongAgo, 40 * 365, "sha256"},
        {"untrusted-root", "", kEc, "ca", kLongAgo, 40 * 365, "sha256"},
        {"server-only-ca", "trusted-root", kEc, "server-ca", kLongAgo, 30 * 365, "sha256"},
        {"code-only-ca", "trusted-root", kEc, "code-ca", kLongAgo, 30 * 365, "sha256"},
        {"rsa-ca", "trusted-root", "rsa:2048", "ca", kLongAgo, 30 * 365, "sha256"},
        {"trusted-signer", "trusted-root", kEc, "code", "", 3650, "sha256"},
        {"untrusted-signer", "untrusted-root", kEc, "code", "", 3650, "sha256"},
        {"server-only", "trusted-root", kEc, "server", "", 3650, "sha256"},
        {"expired-signer", "trusted-root", kEc, "code", "2019-06-01 00:00:00", 365, "sha256"},
        {"future-signer", "trusted-root", kEc, "code", "2040-01-01 00:00:00", 365, "sha256"},
        {"under-server-only-ca", "server-only-ca", kEc, "code", "", 3650, "sha256"},
        {"md5-certified", "rsa-ca", kEc, "code", "", 3650, "md5"},
        {"rsa512-signer", "trusted-root", "rsa:512", "code", "", 3650, "sha256"},
        {"rsa1024-signer", "trusted-root", "rsa:1024", "code", "", 3650, "sha256"},
        {"sha1-certified", "trusted-root", kEc, "code", "", 3650, "sha1"},
        {"trusted-tsa", "trusted-root", kEc, "tsa", kLongAgo, 30 * 365, "sha256"},
        {"untrusted-tsa", "untrusted-root", kEc, "tsa", kLongAgo, 30 * 365, "sha256"},
        {"tsa-under-code-only-ca", "code-only-ca", kEc, "tsa", kLongAgo, 30 * 365, "sha256"},
        {"unnamed-usage", "trusted-root", kEc, "unnamed", kLongAgo, 30 * 365, "sha256"},
        {"p384-signer", "trusted-root", "ec:P-384", "code", "", 3650, "sha256"},
        {"p521-signer", "trusted-root", "ec:P-521", "code", "", 3650, "sha256"},
        {"secp112r1-signer", "trusted-root", "ec:secp112r1", "code", "", 3650, "sha256"},
        {"secp256k1-signer", "trusted-root", "ec:secp256k1", "code", "", 3650, "sha256"},
        {"dsa1024-signer", "trusted-root", "dsa:1024", "code", "", 3650, "sha256"},
        {"dsa2048-signer", "trusted-root", "dsa:2048", "code", "", 3650, "sha256"},
        {"expired-code-and-time", "trusted-root", kEc, "code-and-time", "2019-06-01 00:00:00", 365, "sha256"},
        {"code-and-time-tsa", "trusted-root", kEc, "code-and-time", kLongAgo, 30 * 365, "sha256"},
        {"tsa-of-expired-signer-key", "trusted-root", "same:expired-signer", "tsa", kLongAgo, 30 * 365, "sha256"},
        {"dsa2048-q160-signer", "trusted-root", "dsa:2048:160", "code", "", 3650, "sha256"},
        {"dsa3072-signer", "trusted-root", "dsa:3072", "code", "", 3650, "sha256"},
        {"rsa-e33-signer", "trusted-root", "rsa:2048:4294967297", "code", "", 3650, "sha256"},
        {"key-encipherment-signer", "trusted-root", kEc, "code-key-encipherment", "", 3650, "sha256"},
        {"rsa-pss-tsa", "trusted-root", "rsa-pss:2048", "tsa", kLongAgo, 30 * 365, "sha256"},
        {"rsa-pss-twin-tsa", "trusted-root", "rsa-pss:2048", "tsa", kLongAgo, 30 * 365, "sha256"},
        {"expired-rsa-signer", "trusted-root", "rsa-of:rsa-pss-twin-tsa", "code", "2019-06-01 00:00:00", 365,
         "sha256"},
        {"tsa-for-certificate-signing", "trusted-root", kEc, "tsa-certificate-signing", kLongAgo, 30 * 365,
         "sha256"},
        {"tsa-that-is-a-ca", "trusted-root", kEc, "tsa-ca", kLongAgo, 30 * 365, "sha256"},
        {"tsa-expired-since", "trusted-root", kEc, "tsa", "2019-06-01 00:00:00", 3 * 365, "sha256"},
        {"cross-root", "", kEc, "ca", kLongAgo, 40 * 365, "sha256"},
        {"cross-certificate", "trusted-root", "same:cross-root", "cross-ca", kLongAgo, 30 * 365, "sha256",
         "cross-root"},
        {"cross-intermediate", "cross-root", kEc, "ca", kLongAgo, 30 * 365, "sha256"},
        {"cross-signer", "cross-intermediate", kEc, "code", "", 3650, "sha256"},
        {"rsa512-root", "", "rsa:512", "ca", kLongAgo, 40 * 365, "sha256"},
        {"under-rsa512-root", "rsa512-root", kEc, "code", "", 3650, "sha256"},
        {"dsa10000-signer", "trusted-root", "dsa-parameters:" KIRU_DSA_10000_PARAMETERS, "code", "", 3650, "sha256"},
        {"rsa-e3071-signer", "trusted-root", "rsa-exponent-bits:3072:3071", "code", "", 3650, "sha256"},
        {"rsa-e3071-tsa", "trusted-root", "rsa-exponent-bits:3072:3071", "tsa", kLongAgo, 30 * 365, "sha256"},
    };
    return all;
}

// The certificates that a signer's signature carries, when not its chain.
std::vector<std::string> bag_of(Signer signer) {
    // The cross cases carry the leaf, its intermediate and the certificate that links cross-root
    // to trusted-root, and the second adds cross-root's self-signed certificate. UnderRsa512Root
    // carries only the leaf. An empty result makes `run_osslsigncode` use the signer's chain file.
    switch (signer) {
        case Signer::UnderCrossSignedRoot: return {"cross-signer", "cross-intermediate", "cross-certificate"};
        case Signer::UnderCrossSignedRootWithItsSelfSignedRoot:
            return {"cross-signer", "cross-intermediate", "cross-certificate", "cross-root"};
        case Signer::UnderRsa512Root: return {"under-rsa512-root"};
        default: return {};
    }
}

// Some stampers reuse identities that sign code, for example ExpiredCodeSigner uses
// expired-signer.
std::string stamper_name(Stamper stamper) {
    switch (stamper) {
        case Stamper::Trusted: return "trusted-tsa";
        case Stamper::UntrustedRoot: return "untrusted-tsa";
        case Stamper::UnderCodeOnlyCa: return "tsa-under-code-only-ca";
        case Stamper::ExpiredCodeSigner: return "expired-signer";
        case Stamper::NoNamedUsage: return "unnamed-usage";
        case Stamper::ForCodeAndTime: return "code-and-time-tsa";
        case Stamper::ExpiredSignersKey: return "tsa-of-expired-signer-key";
        case Stamper::ExpiredForCodeAndTimeItself: return "expired-code-and-time";
        case Stamper::RsaPss: return "rsa-pss-tsa";
        case Stamper::ExpiredRsaSignersKeyAsRsaPss: return "rsa-pss-twin-tsa";
        case Stamper::CertificateSigningOnly: return "tsa-for-certificate-signing";
        case Stamper::ItselfACa: return "tsa-that-is-a-ca";
        case Stamper::ExpiredSince: return "tsa-expired-since";
        case Stamper::RsaExponentOf3071Bits: return "rsa-e3071-tsa";
    }
    return {};
}

// Always returns at least one part: "" gives {""}, and adjacent separators give empty parts.
// "rsa:2048:4294967297" gives {"rsa", "2048", "4294967297"}.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

// The identity whose key `id`'s copies or respells, if any.
std::string key_source(const Identity& id) {
    const auto parts = split(id.key, ':');
    // `parts[0]` always exists. `at(1)` throws if "same" or "rsa-of" lacks a name.
    return parts[0] == "same" || parts[0] == "rsa-of" ? parts.at(1) : "";
}

// Makes the key of `id` as <name>.key in `dir`; a key it copies or respells must exist.
void make_key(const Identity& id, const std::filesystem::path& dir) {
    const auto parts = split(id.key, ':');
    const std::string& kind = parts[0];
    const auto key = dir / (id.name + ".key");
    const std::string out = " -out " + quoted(key);
    // The third field: a public exponent for rsa, or the bits of q for dsa.
    const std::string option = parts.size() > 2 ? parts[2] : "";
    if (kind == "ec") {
        run_quietly("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:" + parts.at(1) + out);
    } else if (kind == "rsa" || kind == "rsa-pss") {
        run_quietly("openssl genpkey -algorithm " + std::string(kind == "rsa" ? "RSA" : "RSA-PSS") +
                    " -pkeyopt rsa_keygen_bits:" + parts.at(1) +
                    (option.empty() ? "" : " -pkeyopt rsa_keygen_pubexp:" + option) + out);
    } else if (kind == "dsa") {
        // DSA needs parameters before a key, so they are generated into a .dsaparam file first.
        const auto parameters = dir / (id.name + ".dsaparam");
        run_quietly("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:" + parts.at(1) +
                    (option.empty() ? "" : " -pkeyopt dsa_paramgen_q_bits:" + option) + " -out " +
                    quoted(parameters));
        run_quietly("openssl genpkey -paramfile " + quoted(parameters) + out);
    } else if (kind == "dsa-parameters") {
        // Takes everything after the first colon rather than `parts[1]`, so a parameter path that
        // itself contains ':' survives `split`.
        run_quietly("openssl genpkey -paramfile " + quoted(std::filesystem::path(id.key.substr(kind.size() + 1))) + out);
    } else if (kind == "rsa-exponent-bits") {
        write_rsa_key_with_exponent_of(key, std::stoi(parts.at(1)), std::stoi(parts.at(2)));
    } else if (kind == "same") {
        // `make` builds the source identity first, so its key file exists. An existing key for
        // this identity is overwritten.
        std::filesystem::copy_file(dir / (parts.at(1) + ".key"), key, std::filesystem::copy_options::overwrite_existing);
    } else if (kind == "rsa-of") {
        // PKCS #1 names no algorithm, so read back it is plain RSA.
        const auto pkcs1 = dir / (id.name + ".pkcs1.der");
        // The DER file stays in the kit folder. `pkey` rewrites the key as PEM under this
        // identity's name, with the same modulus as the source's RSA-PSS key.
        run_quietly("openssl rsa -in " + quoted(dir / (parts.at(1) + ".key")) + " -traditional -outform DER -out " +
                    quoted(pkcs1));
        run_quietly("openssl pkey -inform DER -in " + quoted(pkcs1) + out);
    } else {
        throw std::invalid_argument("no key kind " + kind);
    }
}

// A linear search. The reference points into the static table, so it stays valid and `serial_of`
// can take its position.
const Identity& identity(const std::string& name) {
    const auto& all = identities();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Identity& id) { return id.name == name; });
    if (found == all.end()) throw std::invalid_argument("no certificate named " + name);
    return *found;
}

// `id` must be an element of `identities()`. The first entry, trusted-root, gets serial 1,
// untrusted-root gets 2, and so on.
std::string serial_of(const Identity& id) { return std::to_string(&id - identities().data() + 1); }

// Issues `id`'s certificate from its request in `dir`, with openssl x509 `options`, into `out`.
void issue(const std::filesystem::path& dir, const Identity& id, const std::string& options,
           const std::filesystem::path& out) {
    const auto file = [&](const std::string& of, const std::string& suffix) { return quoted(dir / (of + suffix)); };
    // A root signs its own request with its key. Any other identity uses its issuer's certificate
    // and key, which `make` builds first.
    const std::string issuer = id.issuer.empty()
                                   ? " -signkey " + file(id.name, ".key")
                                   : " -CA " + file(id.issuer, ".pem") + " -CAkey " + file(id.issuer, ".key");
    // faketime makes `from` the notBefore date, and -days counts from it. `options` comes right
    // after the request, for example -force_pubkey.
    run_quietly(at_time(id.from) + "openssl x509 -req -in " + file(id.name, ".csr") + options + issuer +
                " -set_serial " + serial_of(id) + " -days " + std::to_string(id.days) + " -" + id.digest +
                " -extfile " + file(id.extensions, ".ext") + " -out " + quoted(out));
}

}  // namespace

void write_nsis_installer(const std::filesystem::path& file) {
    TempFolder work;
    std::string payload;
    for (int line = 0; line < 2000; ++line)
        payload += "Kiru payload line " + std::to_string(line * 7919 % 10007) + "\n";
    write_file(work.path() / "payload.txt", payload);
    write_file(work.path() / "installer.nsi", "Unicode true\nOutFile " + quoted(file) +
                                                  "\nRequestExecutionLevel user\nSection\n  SetOutPath $TEMP\n"
                                                  "  File payload.txt\nSectionEnd\n");
    run_quietly("cd " + quoted(work.path()) + " && makensis -V1 installer.nsi");
}

// `empty_folder()` becomes SSL_CERT_DIR under TrustStoreScope. Every extension file must exist
// before any certificate is issued, which is why they are written before trusted-root is made.
CodeSigningKit::CodeSigningKit() {
    std::filesystem::create_directory(empty_folder());
    for (const auto& [name, text] : extension_sets()) write_file(folder_.path() / (name + ".ext"), text);
    make("trusted-root");
}

void CodeSigningKit::make(const std::string& name) const {
    const auto& dir = folder_.path();
    const auto file = [&](const std::string& of, const std::string& suffix) { return quoted(dir / (of + suffix)); };
    // `-chain.pem` is the last file written, so an identity whose build threw earlier is built
    // again.
    if (std::filesystem::exists(dir / (name + "-chain.pem"))) return;
    const Identity& id = identity(name);
    if (!id.issuer.empty()) make(id.issuer);
    // The key source must exist before `make_key` copies or converts its key.
    if (const std::string source = key_source(id); !source.empty()) make(source);
    make_key(id, dir);
    run_quietly("openssl req -new -key " + file(id.name, ".key") + " -out " + file(id.name, ".csr") +
                " -subj '/CN=Kiru test " + (id.subject.empty() ? id.name : id.subject) + "'");
    issue(dir, id, "", dir / (id.name + ".pem"));
    // `-issuers.pem` holds the issuer's whole chain, and `-chain.pem` puts this certificate in
    // front of it. trusted-signer's chain is trusted-signer then trusted-root, and a root's
    // issuers file is empty.
    const std::string issuers = id.issuer.empty() ? "" : read_file(dir / (id.issuer + "-chain.pem"));
    write_file(dir / (id.name + "-issuers.pem"), issuers);
    write_file(dir / (id.name + "-chain.pem"), read_file(dir / (id.name + ".pem")) + issuers);
}

std::filesystem::path CodeSigningKit::certificate(const std::string& name) const {
    make(name);
    return folder_.path() / (name + ".pem");
}

// Reissues trusted-signer's request with `public_key` forced in, giving a certificate whose
// private key the kit does not hold. The file is named by the key's stem, so two keys with the
// same stem overwrite each other. The serial is trusted-signer's own.
std::filesystem::path CodeSigningKit::trusted_signer_for_key(const std::filesystem::path& public_key) const {
    make("trusted-signer");
    const auto out = folder_.path() / ("trusted-signer-for-" + public_key.stem().string() + ".pem");
    issue(folder_.path(), identity("trusted-signer"), " -force_pubkey " + quoted(public_key), out);
    return out;
}

void CodeSigningKit::run_osslsigncode(const std::filesystem::path& in, const std::filesystem::path& out,
                                      Signer signer, const std::string& options) const {
    const std::string name = signer_name(signer);
    make(name);
    auto certificates = folder_.path() / (name + "-chain.pem");
    if (const auto bag = bag_of(signer); !bag.empty()) {
        // The name includes the bag size, so the two cross cases (3 and 4 members) get separate
        // files.
        certificates = folder_.path() / (name + "-bag-of-" + std::to_string(bag.size()) + ".pem");
        std::string pem;
        for (const std::string& member : bag) {
            make(member);
            pem += read_file(folder_.path() / (member + ".pem"));
        }
        write_file(certificates, pem);
    }
    // `options` follows -key, for example " -h sha256 -ts <url>".
    run_quietly("osslsigncode sign -certs " + quoted(certificates) + " -key " +
                quoted(folder_.path() / (name + ".key")) + options + " -in " + quoted(in) + " -out " + quoted(out));
}

void CodeSigningKit::sign(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                          const std::string& digest) const {
    // Signs without a time stamp, using `digest` as osslsigncode's -h.
    run_osslsigncode(in, out, signer, " -h " + digest);
}

void CodeSigningKit::sign_stamped(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                                  const TimeStamp& stamp) const {
    const std::string stamper = stamper_name(stamp.stamper);
    make(stamper);
    const auto& dir = folder_.path();
    // The authority gets the stamper's certificate, key, issuers, and whether its key spec starts
    // with "rsa-pss:" (rfind at 0 tests a prefix). Signing happens while it is in scope.
    TimeStampAuthority authority(dir / "authority",
                                 {dir / (stamper + ".pem"), dir / (stamper + ".key"), dir / (stamper + "-issuers.pem"),
                                  identity(stamper).key.rfind("rsa-pss:", 0) == 0},
                                 stamp);
    // -ts requests an RFC 3161 stamp. -t requests the other form.
    const std::string option = stamp.protocol == StampProtocol::Rfc3161 ? " -ts " : " -t ";
    run_osslsigncode(in, out, signer, " -h sha256" + option + authority.url());
}

// Uses the kit's root both as the CA file and as the TSA CA file. Any non-zero exit reads as a
// rejection, and unlike `run_quietly` it does not throw.
bool CodeSigningKit::osslsigncode_accepts(const std::filesystem::path& file) const {
    const std::string command = "osslsigncode verify -CAfile " + quoted(trusted_root()) + " -TSA-CAfile " +
                                quoted(trusted_root()) + " -in " + quoted(file) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TrustStoreScope::TrustStoreScope(const CodeSigningKit& kit) {
    // Overwrites any existing values. The destructor removes both variables.
    setenv("SSL_CERT_FILE", kit.trusted_root().c_str(), 1);
    setenv("SSL_CERT_DIR", kit.empty_folder().c_str(), 1);
}

TrustStoreScope::~TrustStoreScope() {
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
}

// Replaces the byte at `offset` with its complement, so 0x4D becomes 0xB2. Opening with in|out
// requires the file to exist and does not truncate it. The seekp is needed because `get` advanced
// the position.
void flip_byte(const std::filesystem::path& file, std::uintmax_t offset) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(offset));
    const int byte = io.get();
    io.seekp(static_cast<std::streamoff>(offset));
    io.put(static_cast<char>(~byte));
}

}  // namespace test_support

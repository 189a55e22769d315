/*
 * Builds fixtures for installer signature tests. These are a tiny executable image written byte by
 * byte, test certificate authorities and leaf signers made with the openssl tool, signing and
 * verification through osslsigncode, an override of OpenSSL's default certificate locations, and a
 * one-byte corruption helper. CodeSigningKit must be constructed first, since sign,
 * osslsigncode_accepts and TrustStoreScope all read the key, certificate and chain files its
 * constructor leaves in its temporary folder.
 */
#include "signed_installer.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace test_support {
namespace {

// Writes values least significant byte first. The caller must leave room, as vector indexing here
// is unchecked.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

void put64(std::vector<unsigned char>& b, std::size_t at, std::uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// Discards the command's output and turns any non-zero status into an exception, so a failed
// certificate step stops the fixture.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

void write_text(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// These names are the base names of each signer's .key, .csr, .pem and -chain.pem files.
std::string signer_name(Signer signer) {
    switch (signer) {
        case Signer::Trusted: return "trusted-signer";
        case Signer::UntrustedRoot: return "untrusted-signer";
        case Signer::NotForCode: return "server-only";
    }
    return {};
}

}  // namespace

void write_minimal_pe(const std::filesystem::path& file, PeFormat format) {
    const bool plus = format == PeFormat::Pe32Plus;
    const std::size_t optional_size = plus ? 240 : 224;
    // The image is 0x400 bytes. The word at 0x3C points to the PE signature at 0x40, and the file
    // header follows at 0x44. The optional header at 0x58 is 224 or 240 bytes depending on format,
    // and the single section header comes right after it, at 0x138 or 0x148.
    std::vector<unsigned char> image(0x400, 0);
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 0x3C, 0x40);
    image[0x40] = 'P';
    image[0x41] = 'E';
    const std::size_t coff = 0x44;
    put16(image, coff, plus ? 0x8664 : 0x014C);
    put16(image, coff + 2, 1);
    put16(image, coff + 16, static_cast<std::uint16_t>(optional_size));
    put16(image, coff + 18, plus ? 0x0022 : 0x0102);

    const std::size_t opt = coff + 20;
    put16(image, opt, plus ? 0x20B : 0x10B);
    image[opt + 2] = 1;
    put32(image, opt + 4, 0x200);
    put32(image, opt + 16, 0x1000);
    put32(image, opt + 20, 0x1000);
    // From offset 24 the two layouts differ in field widths, so each format writes its own values
    // at its own offsets.
    if (plus) {
        put64(image, opt + 24, 0x140000000);
    } else {
        put32(image, opt + 24, 0x2000);
        put32(image, opt + 28, 0x400000);
    }
    put32(image, opt + 32, 0x1000);
    put32(image, opt + 36, 0x200);
    put16(image, opt + 40, 6);
    put16(image, opt + 48, 6);
    put32(image, opt + 56, 0x2000);
    put32(image, opt + 60, 0x200);
    put16(image, opt + 68, 3);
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

    const std::size_t section = opt + optional_size;
    const char name[8] = {'.', 't', 'e', 'x', 't', 0, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) image[section + i] = static_cast<unsigned char>(name[i]);
    // The raw size 0x200 at kCodeSectionOffset makes the code section run from 0x200 to the
    // image's end at 0x400.
    put32(image, section + 8, 0x200);
    put32(image, section + 12, 0x1000);
    put32(image, section + 16, 0x200);
    put32(image, section + 20, static_cast<std::uint32_t>(kCodeSectionOffset));
    put32(image, section + 36, 0x60000020);

    image[kCodeSectionOffset] = 0xC3;  // ret
    // Bytes after the ret take the low byte of i * 7, so the section holds varied content rather
    // than zeros.
    for (std::size_t i = kCodeSectionOffset + 1; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

// Both self-signed roots are made first because each leaf is signed with a root's key. The leaves
// get serials 1 to 3 in loop order. Each chain file is the leaf followed by its root, which is
// what sign passes to -certs.
CodeSigningKit::CodeSigningKit() {
    const auto& dir = folder_.path();
    // This folder gives SSL_CERT_DIR an existing directory that holds no certificates.
    std::filesystem::create_directory(empty_folder());
    const std::string ec_key = "-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    for (const std::string root : {"trusted-root", "untrusted-root"}) {
        run("openssl req -x509 " + ec_key + " -keyout " + quoted(dir / (root + ".key")) + " -out " +
            quoted(dir / (root + ".pem")) + " -days 3650 -subj '/CN=Kiru test " + root +
            "' -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'");
    }
    // The code-signing leaves use code.ext. NotForCode uses server.ext, which allows only server
    // authentication even though it shares the same root.
    write_text(dir / "code.ext", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                 "extendedKeyUsage=codeSigning\n");
    write_text(dir / "server.ext", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                   "extendedKeyUsage=serverAuth\n");
    struct Leaf {
        Signer signer;
        std::string root;
        std::string extensions;
    };
    int serial = 1;
    for (const Leaf& leaf : {Leaf{Signer::Trusted, "trusted-root", "code.ext"},
                             Leaf{Signer::UntrustedRoot, "untrusted-root", "code.ext"},
                             Leaf{Signer::NotForCode, "trusted-root", "server.ext"}}) {
        const std::string name = signer_name(leaf.signer);
        run("openssl req " + ec_key + " -keyout " + quoted(dir / (name + ".key")) + " -out " +
            quoted(dir / (name + ".csr")) + " -subj '/CN=Kiru test " + name + "'");
        run("openssl x509 -req -in " + quoted(dir / (name + ".csr")) + " -CA " + quoted(dir / (leaf.root + ".pem")) +
            " -CAkey " + quoted(dir / (leaf.root + ".key")) + " -set_serial " + std::to_string(serial++) +
            " -days 3650 -extfile " + quoted(dir / leaf.extensions) + " -out " + quoted(dir / (name + ".pem")));
        write_text(dir / (name + "-chain.pem"),
                   read_text(dir / (name + ".pem")) + read_text(dir / (leaf.root + ".pem")));
    }
}

void CodeSigningKit::sign(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                          const std::string& digest) const {
    const std::string name = signer_name(signer);
    run("osslsigncode sign -certs " + quoted(folder_.path() / (name + "-chain.pem")) + " -key " +
        quoted(folder_.path() / (name + ".key")) + " -h " + digest + " -in " + quoted(in) + " -out " + quoted(out));
}

// Verifies against trusted-root.pem alone, and reads success from the tool's zero exit status.
bool CodeSigningKit::osslsigncode_accepts(const std::filesystem::path& file) const {
    const std::string command =
        "osslsigncode verify -CAfile " + quoted(trusted_root()) + " -in " + quoted(file) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// SSL_CERT_FILE and SSL_CERT_DIR are OpenSSL's environment overrides for its default certificate
// file and directory. The destructor removes both rather than restoring any earlier values.
TrustStoreScope::TrustStoreScope(const CodeSigningKit& kit) {
    setenv("SSL_CERT_FILE", kit.trusted_root().c_str(), 1);
    setenv("SSL_CERT_DIR", kit.empty_folder().c_str(), 1);
}

TrustStoreScope::~TrustStoreScope() {
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
}

// Reads the byte at offset, then writes its bitwise complement back in the same place.
void flip_byte(const std::filesystem::path& file, std::uintmax_t offset) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(offset));
    const int byte = io.get();
    io.seekp(static_cast<std::streamoff>(offset));
    io.put(static_cast<char>(~byte));
}

}  // namespace test_support

#include "signed_installer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "shell_tools.h"

namespace test_support {
namespace {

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
    }
    return {};
}

}  // namespace

void write_minimal_pe(const std::filesystem::path& file, PeFormat format, std::uint32_t code_size,
                      std::uint32_t data_size) {
    if (code_size == 0 || code_size % 0x200 != 0 || data_size % 0x200 != 0) {
        throw std::invalid_argument("section sizes must be multiples of 0x200");
    }
    struct Section {
        char name[8];
        std::uint32_t size;
        std::uint32_t characteristics;
    };
    std::vector<Section> sections = {{".text", code_size, 0x60000020}};
    if (data_size != 0) sections.push_back({".data", data_size, 0xC0000040});

    const bool plus = format == PeFormat::Pe32Plus;
    const std::size_t optional_size = plus ? 240 : 224;
    std::vector<unsigned char> image(kCodeSectionOffset + code_size + data_size, 0);
    image[0] = 'M';
    image[1] = 'Z';
    put32(image, 0x3C, 0x40);
    image[0x40] = 'P';
    image[0x41] = 'E';
    const std::size_t coff = 0x44;
    put16(image, coff, plus ? 0x8664 : 0x014C);
    put16(image, coff + 2, static_cast<std::uint16_t>(sections.size()));
    put16(image, coff + 16, static_cast<std::uint16_t>(optional_size));
    put16(image, coff + 18, plus ? 0x0022 : 0x0102);

    const std::size_t opt = coff + 20;
    put16(image, opt, plus ? 0x20B : 0x10B);
    image[opt + 2] = 1;
    put32(image, opt + 4, code_size);
    put32(image, opt + 16, 0x1000);
    put32(image, opt + 20, 0x1000);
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

    std::uint32_t address = 0x1000;
    std::uint32_t raw = static_cast<std::uint32_t>(kCodeSectionOffset);
    for (std::size_t i = 0; i < sections.size(); ++i) {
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
    put32(image, opt + 56, address);

    image[kCodeSectionOffset] = 0xC3;  // ret
    for (std::size_t i = kCodeSectionOffset + 1; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
}

namespace {

// One certificate of the kit.
struct Identity {
    std::string name;
    std::string issuer;      // empty for a self-signed root
    std::string key;         // "ec:", "rsa:" or "dsa:" with a curve or a size, or "same:" and another's name
    std::string extensions;  // the name of an extension set below
    std::string from;        // the date of issue as faketime reads it; empty for now
    int days;
    std::string digest;  // what its issuer signs it with
};

const std::string kEc = "ec:P-256";
// Roots and authorities that must be valid in 2020 as well as now.
const std::string kLongAgo = "2015-01-01 00:00:00";

const std::vector<std::pair<std::string, std::string>>& extension_sets() {
    static const std::vector<std::pair<std::string, std::string>> sets = {
        {"ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"},
        {"server-ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                      "extendedKeyUsage=serverAuth\n"},
        {"code-ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                    "extendedKeyUsage=codeSigning\n"},
        {"code", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n"},
        {"server", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"},
        {"unnamed", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"},
        {"tsa", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                "extendedKeyUsage=critical,timeStamping\n"},
        {"code-and-time", "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                          "extendedKeyUsage=critical,codeSigning,timeStamping\n"},
    };
    return sets;
}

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
    };
    return all;
}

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
    }
    return {};
}

// The key options of openssl req for `id`, whose files go into `dir`, after
// making the DSA parameters or copying a shared key, which must exist.
std::string key_options(const Identity& id, const std::filesystem::path& dir) {
    const auto colon = id.key.find(':');
    const std::string kind = id.key.substr(0, colon);
    const std::string value = id.key.substr(colon + 1);
    const std::string new_key = " -nodes -keyout " + quoted(dir / (id.name + ".key"));
    if (kind == "ec") return "-newkey ec -pkeyopt ec_paramgen_curve:" + value + new_key;
    if (kind == "rsa") return "-newkey rsa:" + value + new_key;
    if (kind == "dsa") {
        const auto parameters = dir / (id.name + ".dsaparam");
        run_quietly("openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:" + value + " -out " +
                    quoted(parameters));
        return "-newkey dsa:" + quoted(parameters) + new_key;
    }
    if (kind == "same") {
        std::filesystem::copy_file(dir / (value + ".key"), dir / (id.name + ".key"),
                                   std::filesystem::copy_options::overwrite_existing);
        return "-new -key " + quoted(dir / (id.name + ".key"));
    }
    throw std::invalid_argument("no key kind " + kind);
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

CodeSigningKit::CodeSigningKit() {
    std::filesystem::create_directory(empty_folder());
    for (const auto& [name, text] : extension_sets()) write_file(folder_.path() / (name + ".ext"), text);
    make("trusted-root");
}

void CodeSigningKit::make(const std::string& name) const {
    const auto& dir = folder_.path();
    const auto file = [&](const std::string& of, const std::string& suffix) { return quoted(dir / (of + suffix)); };
    if (std::filesystem::exists(dir / (name + "-chain.pem"))) return;
    const auto& all = identities();
    const auto found = std::find_if(all.begin(), all.end(), [&](const Identity& id) { return id.name == name; });
    if (found == all.end()) throw std::invalid_argument("no certificate named " + name);
    const Identity& id = *found;
    if (!id.issuer.empty()) make(id.issuer);
    if (id.key.rfind("same:", 0) == 0) make(id.key.substr(5));
    run_quietly("openssl req " + key_options(id, dir) + " -out " + file(id.name, ".csr") + " -subj '/CN=Kiru test " +
                id.name + "'");
    const std::string issuer = id.issuer.empty()
                                   ? " -signkey " + file(id.name, ".key")
                                   : " -CA " + file(id.issuer, ".pem") + " -CAkey " + file(id.issuer, ".key");
    const auto serial = std::to_string(found - all.begin() + 1);
    run_quietly(at_time(id.from) + "openssl x509 -req -in " + file(id.name, ".csr") + issuer + " -set_serial " + serial +
                " -days " + std::to_string(id.days) + " -" + id.digest + " -extfile " + file(id.extensions, ".ext") +
                " -out " + file(id.name, ".pem"));
    const std::string issuers = id.issuer.empty() ? "" : read_file(dir / (id.issuer + "-chain.pem"));
    write_file(dir / (id.name + "-issuers.pem"), issuers);
    write_file(dir / (id.name + "-chain.pem"), read_file(dir / (id.name + ".pem")) + issuers);
}

void CodeSigningKit::run_osslsigncode(const std::filesystem::path& in, const std::filesystem::path& out,
                                      Signer signer, const std::string& options) const {
    const std::string name = signer_name(signer);
    make(name);
    run_quietly("osslsigncode sign -certs " + quoted(folder_.path() / (name + "-chain.pem")) + " -key " +
                quoted(folder_.path() / (name + ".key")) + options + " -in " + quoted(in) + " -out " + quoted(out));
}

void CodeSigningKit::sign(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                          const std::string& digest) const {
    run_osslsigncode(in, out, signer, " -h " + digest);
}

void CodeSigningKit::sign_stamped(const std::filesystem::path& in, const std::filesystem::path& out, Signer signer,
                                  const TimeStamp& stamp) const {
    const std::string stamper = stamper_name(stamp.stamper);
    make(stamper);
    const auto& dir = folder_.path();
    TimeStampAuthority authority(dir / "authority",
                                 {dir / (stamper + ".pem"), dir / (stamper + ".key"), dir / (stamper + "-issuers.pem")},
                                 stamp);
    const std::string option = stamp.protocol == StampProtocol::Rfc3161 ? " -ts " : " -t ";
    run_osslsigncode(in, out, signer, " -h sha256" + option + authority.url());
}

bool CodeSigningKit::osslsigncode_accepts(const std::filesystem::path& file) const {
    const std::string command = "osslsigncode verify -CAfile " + quoted(trusted_root()) + " -TSA-CAfile " +
                                quoted(trusted_root()) + " -in " + quoted(file) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

TrustStoreScope::TrustStoreScope(const CodeSigningKit& kit) {
    setenv("SSL_CERT_FILE", kit.trusted_root().c_str(), 1);
    setenv("SSL_CERT_DIR", kit.empty_folder().c_str(), 1);
}

TrustStoreScope::~TrustStoreScope() {
    unsetenv("SSL_CERT_FILE");
    unsetenv("SSL_CERT_DIR");
}

void flip_byte(const std::filesystem::path& file, std::uintmax_t offset) {
    std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
    io.seekg(static_cast<std::streamoff>(offset));
    const int byte = io.get();
    io.seekp(static_cast<std::streamoff>(offset));
    io.put(static_cast<char>(~byte));
}

}  // namespace test_support

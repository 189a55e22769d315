/*
 * Edits portable executable images on disk to give their certificate table odd layouts and odd
 * signatures, and reads values back, for tests of a signature check. image_facts finds the header
 * fields, the security data-directory entry, the certificate table and the extent of section data.
 * Each editing function reads the whole file, patches it in memory and writes it back, so calls
 * made in a row build on each other. Signature edits decode the PKCS #7 after the first entry's
 * 8-byte header with OpenSSL, change it, possibly inside the embedded time-stamp token, and write
 * it back as the table's sole entry. The RSA helpers write key files, and two readers take results
 * from osslsigncode.
 */
#include "crafted_signatures.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "shell_tools.h"
#include "temp_folder.h"

namespace test_support {
namespace {

// Reads `bytes` little-endian bytes by walking from the highest one down: bytes 34 12 with bytes =
// 2 give 0x1234. at() throws std::out_of_range past the end.
std::uint64_t le(const std::string& b, std::uint64_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b.at(at + static_cast<std::uint64_t>(i)));
    return v;
}

void put_le32(std::string& b, std::uint64_t at, std::uint64_t v) {
    // Writes the low 32 bits of v, least significant byte first; higher bits are dropped.
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<std::uint64_t>(i)) = static_cast<char>(v >> (8 * i));
}

std::string le32(std::uint64_t v) {
    std::string b(4, '\0');
    put_le32(b, 0, v);
    return b;
}

void put_le16(std::string& b, std::uint64_t at, std::uint64_t v) {
    // Writes only the low 16 bits of v.
    b.at(at) = static_cast<char>(v);
    b.at(at + 1) = static_cast<char>(v >> 8);
}

// A WIN_CERTIFICATE of revision 2.0 holding PKCS #7 SignedData `bytes`.
std::string certificate_entry(const std::string& bytes) {
    // The length counts the 8-byte header too, so 1000 bytes of content give 1008; no padding is
    // added here.
    return le32(8 + bytes.size()) + std::string("\x00\x02\x02\x00", 4) + bytes;
}

std::uint64_t find(const std::string& haystack, const std::string& needle, std::uint64_t start = 0) {
    const auto at = haystack.find(needle, start);
    // Throws instead of returning npos, so callers never patch at a missing position.
    if (at == std::string::npos) throw std::runtime_error("bytes not found in the image");
    return at;
}

using Pkcs7Ptr = std::unique_ptr<PKCS7, decltype(&PKCS7_free)>;

Pkcs7Ptr decode_pkcs7(const std::string& der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    // d2i reads one object from the start, so padding or further entries after the DER are left
    // unread.
    Pkcs7Ptr pkcs7(d2i_PKCS7(nullptr, &p, static_cast<long>(der.size())), PKCS7_free);
    if (!pkcs7) throw std::runtime_error("not a PKCS #7 SignedData");
    return pkcs7;
}

std::string encode_pkcs7(PKCS7* pkcs7) {
    unsigned char* der = nullptr;
    const int length = i2d_PKCS7(pkcs7, &der);
    if (length <= 0) throw std::runtime_error("cannot encode the PKCS #7");
    std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
    // i2d allocated the buffer; it is freed once copied into the string.
    OPENSSL_free(der);
    return bytes;
}

PKCS7_SIGNER_INFO* only_signer(PKCS7* pkcs7) {
    // Takes the first signer; a missing signer list or an empty one throws.
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(pkcs7), 0);
    if (signer == nullptr) throw std::runtime_error("the signature has no signer");
    return signer;
}

}  // namespace

// The header offset sits at 0x3C; the section count is 6 bytes into that header, the optional
// header's size 20 bytes in, and the optional header starts 24 bytes in. Its SizeOfHeaders field
// is 60 bytes in. A magic of 0x10B puts the data directories 96 bytes in, any other 112; the
// security entry is the fifth, 4 * 8 further. Section headers are 40 bytes, with raw size at +16
// and raw offset at +20. Sections without raw data are skipped; first_section stays the file size
// when none has any.
ImageFacts image_facts(const std::filesystem::path& file) {
    const std::string b = read_file(file);
    const std::uint64_t pe = le(b, 0x3C, 4);
    const std::uint64_t optional_size = le(b, pe + 20, 2);
    const std::uint64_t optional = pe + 24;
    ImageFacts facts;
    facts.section_count_field = pe + 6;
    facts.section_count = le(b, facts.section_count_field, 2);
    facts.size_of_headers_field = optional + 60;
    facts.security_entry = optional + (le(b, optional, 2) == 0x10B ? 96 : 112) + 4 * 8;
    facts.table_offset = le(b, facts.security_entry, 4);
    facts.table_size = le(b, facts.security_entry + 4, 4);
    facts.section_table = optional + optional_size;
    facts.first_section = b.size();
    for (std::uint64_t i = 0; i < facts.section_count; ++i) {
        const std::uint64_t header = facts.section_table + 40 * i;
        const std::uint64_t size = le(b, header + 16, 4);
        const std::uint64_t start = le(b, header + 20, 4);
        if (size == 0) continue;
        facts.first_section = std::min(facts.first_section, start);
        // Tracks the section whose raw data ends furthest, not the one that starts last.
        if (start + size > facts.sections_end) {
            facts.last_section = start;
            facts.sections_end = start + size;
        }
    }
    return facts;
}

// One read, one four-byte patch, one write of the whole file.
void put_le32(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t value) {
    std::string b = read_file(file);
    put_le32(b, offset, value);
    write_file(file, b);
}

// Every section whose raw offset is at or past `offset` moves by `count`, so inserting 0x200 bytes
// at 0x400 moves a section at 0x400 to 0x600 and leaves one at 0x200. The security entry is not
// changed here.
void insert_gap(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t count) {
    const ImageFacts facts = image_facts(file);
    std::string b = read_file(file);
    for (std::uint64_t i = 0; i < facts.section_count; ++i) {
        const std::uint64_t pointer = facts.section_table + 40 * i + 20;
        if (le(b, pointer, 4) >= offset) put_le32(b, pointer, le(b, pointer, 4) + count);
    }
    b.insert(offset, std::string(count, '\xCC'));
    write_file(file, b);
}

// Adds a section header after the table whose raw data starts at sections_end, then grows the last
// section's raw size by 0x400 so its data runs over the new one's 0x200 bytes. Throws when the new
// header would pass SizeOfHeaders or the file has under 0x400 bytes after the sections.
void run_last_section_over_a_new_one(const std::filesystem::path& file) {
    const ImageFacts facts = image_facts(file);
    std::string b = read_file(file);
    std::uint64_t last = 0;
    for (std::uint64_t i = 0; i < facts.section_count; ++i) {
        const std::uint64_t header = facts.section_table + 40 * i;
        // Picks the header whose raw data starts at last_section, the section ending furthest.
        if (le(b, header + 16, 4) != 0 && le(b, header + 20, 4) == facts.last_section) last = header;
    }
    const std::uint64_t added = facts.section_table + 40 * facts.section_count;
    if (added + 40 > le(b, facts.size_of_headers_field, 4) || facts.sections_end + 0x400 > b.size()) {
        throw std::invalid_argument("no room for another section");
    }
    // The new section follows the last one in memory: a virtual address of 0x3000 and virtual size
    // of 0x1800 round up to 0x5000, and SizeOfImage becomes 0x6000.
    const std::uint64_t address = le(b, last + 12, 4) + (le(b, last + 8, 4) + 0xFFF) / 0x1000 * 0x1000;
    // Name, virtual size, virtual address, raw size, raw offset, twelve zero bytes, then the
    // characteristics.
    std::string header = std::string(".reloc\0\0", 8) + le32(0x200) + le32(address) + le32(0x200) +
                         le32(facts.sections_end) + std::string(12, '\0') + le32(0x42000040);
    b.replace(added, 40, header);
    put_le32(b, last + 16, le(b, last + 16, 4) + 0x400);
    put_le32(b, facts.size_of_headers_field - 4, address + 0x1000);  // SizeOfImage
    put_le16(b, facts.section_count_field, facts.section_count + 1);
    write_file(file, b);
}

// The table is cut out first, so `offset` counts in the shortened file; only the security entry's
// offset changes, not its size.
void move_certificate_table(const std::filesystem::path& file, std::uint64_t offset) {
    const ImageFacts facts = image_facts(file);
    std::string b = read_file(file);
    const std::string table = b.substr(facts.table_offset, facts.table_size);
    b.erase(facts.table_offset, facts.table_size);
    b.insert(offset, table);
    put_le32(b, facts.security_entry, offset);
    write_file(file, b);
}

// The `count` bytes just before the table go and the entry's offset moves back: a table at 0x5000
// with count 8 loses 0x4FF8 to 0x4FFF and is then declared at 0x4FF8.
void remove_bytes_before_table(const std::filesystem::path& file, std::uint64_t count) {
    const ImageFacts facts = image_facts(file);
    std::string b = read_file(file);
    b.erase(facts.table_offset - count, count);
    put_le32(b, facts.security_entry, facts.table_offset - count);
    write_file(file, b);
}

// Rebuilds the image as the headers, `count` copies of the first section header all pointing at
// one block of raw data, that data, then the certificate table; every other section's data is
// dropped. The header area is rounded up to 0x200: a table at 0x178 ends at 0x1F0 for count 3,
// giving 0x200, and at 0x218 for count 4, giving 0x400.
void repeat_first_section(const std::filesystem::path& file, std::uint64_t count) {
    if (count == 0 || count > 0xFFFF) throw std::invalid_argument("a section count takes 16 bits");
    const ImageFacts facts = image_facts(file);
    const std::string b = read_file(file);
    const std::uint64_t size = le(b, facts.section_table + 16, 4);
    const std::uint64_t headers_end = (facts.section_table + 40 * count + 0x1FF) / 0x200 * 0x200;
    std::string section = b.substr(facts.section_table, 40);
    put_le32(section, 20, headers_end);
    std::string image = b.substr(0, facts.section_table);
    for (std::uint64_t i = 0; i < count; ++i) image += section;
    image.resize(headers_end, '\0');
    image += b.substr(facts.first_section, size) + b.substr(facts.table_offset, facts.table_size);
    put_le16(image, facts.section_count_field, count);
    put_le32(image, facts.size_of_headers_field, headers_end);
    put_le32(image, facts.security_entry, headers_end + size);
    write_file(file, image);
}

// Appends at the end of the file and grows both the first entry's length and the table size by the
// same count, so the bytes fall inside the entry only when the table ends the file.
void grow_certificate_entry(const std::filesystem::path& file, const std::string& bytes) {
    const ImageFacts facts = image_facts(file);
    std::string b = read_file(file);
    put_le32(b, facts.table_offset, le(b, facts.table_offset, 4) + bytes.size());
    put_le32(b, facts.security_entry + 4, facts.table_size + bytes.size());
    write_file(file, b + bytes);
}

// The new entry is appended without padding, starting right where the old table ended; the first
// entry is untouched.
void add_certificate_entry(const std::filesystem::path& file, const std::string& bytes) {
    const ImageFacts facts = image_facts(file);
    const std::string entry = certificate_entry(bytes);
    std::string b = read_file(file);
    put_le32(b, facts.security_entry + 4, facts.table_size + entry.size());
    write_file(file, b + entry);
}

// With to_the_end the file is cut or zero-extended to end exactly where the declared table ends.
void declare_certificate_table(const std::filesystem::path& file, std::uint64_t size, bool to_the_end) {
    const ImageFacts facts = image_facts(file);
    std::string b = read_file(file);
    put_le32(b, facts.security_entry + 4, size);
    write_file(file, b);
    if (to_the_end) std::filesystem::resize_file(file, facts.table_offset + size);
}

void replace_first(const std::filesystem::path& file, const std::string& from, const std::string& to,
                   std::uint64_t start) {
    // Equal lengths keep every offset in the image where it was; the search starts at `start` and
    // throws when nothing matches.
    if (from.size() != to.size()) throw std::invalid_argument("replacement of another length");
    std::string b = read_file(file);
    b.replace(find(b, from, start), from.size(), to);
    write_file(file, b);
}

void flip_last_byte_of(const std::filesystem::path& file, const std::string& bytes) {
    std::string b = read_file(file);
    const std::uint64_t last = find(b, bytes) + bytes.size() - 1;
    // Inverts every bit of the last byte of the first match: 0x41 becomes 0xBE.
    b[last] = static_cast<char>(~b[last]);
    write_file(file, b);
}

namespace {

constexpr const char* kRfc3161TimeStamp = "1.3.6.1.4.1.311.3.3.1";

// Copies the string's content bytes; for the SEQUENCE values read here they are decoded as a whole
// PKCS #7.
std::string der_of(const ASN1_STRING* der) {
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(der)), static_cast<std::size_t>(ASN1_STRING_length(der))};
}

// The image's signature, decoded to be changed and written back.
struct SignatureOf {
    // Taken before any change, so the table offset still marks where the old table began.
    ImageFacts facts;
    std::string image;
    Pkcs7Ptr pkcs7;
};

SignatureOf read_signature(const std::filesystem::path& file) {
    const ImageFacts facts = image_facts(file);
    std::string image = read_file(file);
    // Skips the first entry's 8-byte header; any later entry is not read.
    Pkcs7Ptr pkcs7 = decode_pkcs7(image.substr(facts.table_offset + 8));
    return {facts, std::move(image), std::move(pkcs7)};
}

// Writes the signature back as the image's one certificate entry, padded
// with `padding` to the 8-byte boundary.
void write_signature(const std::filesystem::path& file, SignatureOf& signature, char padding = '\0') {
    // An encoding of 1234 bytes gives a 1242-byte entry, padded to 1248 with six `padding` bytes;
    // the entry's own length stays 1242 while the table size says 1248. Truncating at the table
    // offset drops the old table and whatever followed it.
    std::string table = certificate_entry(encode_pkcs7(signature.pkcs7.get()));
    table.resize((table.size() + 7) / 8 * 8, padding);
    signature.image.resize(signature.facts.table_offset);
    put_le32(signature.image, signature.facts.security_entry + 4, table.size());
    write_file(file, signature.image + table);
}

// Where the first attribute of `type` (a dotted OID) stands among `attributes`; -1 when none does.
int first_attribute_of(const STACK_OF(X509_ATTRIBUTE)* attributes, const char* type) {
    // With no_name set to 1 only dotted numbers are accepted; lastpos -1 searches from the first
    // attribute.
    ASN1_OBJECT* object = OBJ_txt2obj(type, 1);
    const int at = X509at_get_attr_by_OBJ(attributes, object, -1);
    ASN1_OBJECT_free(object);
    return at;
}

// The value of the first attribute of `type` among the signer's unsigned attributes.
ASN1_TYPE* first_unsigned_value(PKCS7* pkcs7, const char* type) {
    // The returned value stays owned by the signature, so changes to it are encoded with it.
    STACK_OF(X509_ATTRIBUTE)* attributes = only_signer(pkcs7)->unauth_attr;
    const int at = first_attribute_of(attributes, type);
    ASN1_TYPE* value = at < 0 ? nullptr : X509_ATTRIBUTE_get0_type(X509at_get_attr(attributes, at), 0);
    if (value == nullptr || value->type != V_ASN1_SEQUENCE) throw std::runtime_error(std::string("no ") + type);
    return value;
}

// Hands `use` the SignedData that `of` names; a token's changes are
// encoded back into the signature.
void use_signed_data(SignatureOf& signature, SignedDataOf of, const std::function<void(PKCS7*)>& use) {
    // A token is decoded into a copy, changed, re-encoded and copied back over the attribute's
    // bytes; if `use` throws, the attribute keeps its old bytes.
    if (of == SignedDataOf::Signature) {
        use(signature.pkcs7.get());
        return;
    }
    ASN1_TYPE* value = first_unsigned_value(signature.pkcs7.get(), kRfc3161TimeStamp);
    const Pkcs7Ptr token = decode_pkcs7(der_of(value->value.sequence));
    use(token.get());
    const std::string der = encode_pkcs7(token.get());
    ASN1_STRING_set(value->value.sequence, der.data(), static_cast<int>(der.size()));
}

void change_signed_data(const std::filesystem::path& file, SignedDataOf of, const std::function<void(PKCS7*)>& change) {
    SignatureOf signature = read_signature(file);
    // Nothing is written if the change throws; the written table is padded with zeros.
    use_signed_data(signature, of, change);
    write_signature(file, signature);
}

X509* certificate_of(PKCS7* pkcs7, const PKCS7_ISSUER_AND_SERIAL* id) {
    // The signer's certificate is the one in the bag whose issuer and serial match the signer's.
    X509* found = X509_find_by_issuer_and_serial(pkcs7->d.sign->cert, id->issuer, id->serial);
    if (found == nullptr) throw std::runtime_error("no such certificate in the bag");
    return found;
}

std::string common_name(const X509_NAME* name) {
    char text[256] = {};
    // Copies the common name into a 256-byte buffer, so at most 255 characters come back.
    X509_NAME_get_text_by_NID(const_cast<X509_NAME*>(name), NID_commonName, text, sizeof text);
    return text;
}

}  // namespace

// Builds a junk token from the real one, without its certificates and signed attributes and with
// the last byte of its signature value inverted. That is encoded once and `count` copies go at the
// front of the outer signer's unsigned attributes, so the real stamp stays and comes last.
void add_junk_time_stamps(const std::filesystem::path& file, std::size_t count) {
    SignatureOf signature = read_signature(file);
    const Pkcs7Ptr token =
        decode_pkcs7(der_of(first_unsigned_value(signature.pkcs7.get(), kRfc3161TimeStamp)->value.sequence));
    sk_X509_pop_free(token->d.sign->cert, X509_free);
    token->d.sign->cert = nullptr;
    PKCS7_SIGNER_INFO* stamper = only_signer(token.get());
    sk_X509_ATTRIBUTE_pop_free(stamper->auth_attr, X509_ATTRIBUTE_free);
    stamper->auth_attr = nullptr;
    ASN1_OCTET_STRING* value = stamper->enc_digest;
    std::string broken = der_of(value);
    broken.back() = static_cast<char>(~broken.back());
    ASN1_STRING_set(value, broken.data(), static_cast<int>(broken.size()));
    const std::string junk = encode_pkcs7(token.get());

    STACK_OF(X509_ATTRIBUTE)* attributes = only_signer(signature.pkcs7.get())->unauth_attr;
    for (std::size_t i = 0; i < count; ++i) {
        X509_ATTRIBUTE* attribute =
            X509_ATTRIBUTE_create_by_txt(nullptr, kRfc3161TimeStamp, V_ASN1_SEQUENCE,
                                         reinterpret_cast<const unsigned char*>(junk.data()),
                                         static_cast<int>(junk.size()));
        if (attribute == nullptr || sk_X509_ATTRIBUTE_insert(attributes, attribute, 0) == 0) {
            throw std::runtime_error("cannot add a time stamp");
        }
    }
    write_signature(file, signature);
}

// Duplicates the time-stamp token or, failing that, the other time-stamp attribute, and inserts
// the copies at the front, leaving count + 1 equal stamps.
void add_copies_of_the_time_stamp(const std::filesystem::path& file, std::size_t count) {
    SignatureOf signature = read_signature(file);
    STACK_OF(X509_ATTRIBUTE)* attributes = only_signer(signature.pkcs7.get())->unauth_attr;
    int at = first_attribute_of(attributes, kRfc3161TimeStamp);
    if (at < 0) at = first_attribute_of(attributes, "1.2.840.113549.1.9.6");
    if (at < 0) throw std::runtime_error("no time stamp");
    const X509_ATTRIBUTE* stamp = X509at_get_attr(attributes, at);
    for (std::size_t i = 0; i < count; ++i) {
        X509_ATTRIBUTE* copy = X509_ATTRIBUTE_dup(stamp);
        if (copy == nullptr || sk_X509_ATTRIBUTE_insert(attributes, copy, 0) == 0) {
            throw std::runtime_error("cannot copy the time stamp");
        }
    }
    write_signature(file, signature);
}

// Appends `count` SHA-1 entries with no parameters to the digest algorithms of the signature or
// the token; repeats are kept.
void add_digest_algorithms(const std::filesystem::path& file, std::size_t count, SignedDataOf of) {
    change_signed_data(file, of, [count](PKCS7* pkcs7) {
        for (std::size_t i = 0; i < count; ++i) {
            X509_ALGOR* sha1 = X509_ALGOR_new();
            if (sha1 == nullptr || X509_ALGOR_set0(sha1, OBJ_nid2obj(NID_sha1), V_ASN1_UNDEF, nullptr) != 1 ||
                sk_X509_ALGOR_push(pkcs7->d.sign->md_algs, sha1) <= 0) {
                throw std::runtime_error("cannot add a digest algorithm");
            }
        }
    });
}

// Appends `count` deep copies of the first signer; as copies go at the end, the original stays
// first.
void add_signer_copies(const std::filesystem::path& file, std::size_t count, SignedDataOf of) {
    change_signed_data(file, of, [count](PKCS7* pkcs7) {
        PKCS7_SIGNER_INFO* signer = only_signer(pkcs7);
        for (std::size_t i = 0; i < count; ++i) {
            auto* copy = static_cast<PKCS7_SIGNER_INFO*>(ASN1_item_dup(ASN1_ITEM_rptr(PKCS7_SIGNER_INFO), signer));
            if (copy == nullptr || sk_PKCS7_SIGNER_INFO_push(pkcs7->d.sign->signer_info, copy) <= 0) {
                throw std::runtime_error("cannot copy the signer");
            }
        }
    });
}

// Finds the bag's certificate whose subject is the signer's issuer and appends copies that differ
// only in serial number: count 3 gives serials 1000000 to 1000002.
void add_issuer_look_alikes(const std::filesystem::path& file, std::size_t count, SignedDataOf of) {
    change_signed_data(file, of, [count](PKCS7* pkcs7) {
        STACK_OF(X509)* bag = pkcs7->d.sign->cert;
        const X509* signer = certificate_of(pkcs7, only_signer(pkcs7)->issuer_and_serial);
        X509* issuer = X509_find_by_subject(bag, X509_get_issuer_name(signer));
        if (issuer == nullptr) throw std::runtime_error("the signer's issuer is not in the bag");
        for (std::size_t i = 0; i < count; ++i) {
            X509* copy = X509_dup(issuer);
            ASN1_INTEGER* serial = ASN1_INTEGER_new();
            const bool made = copy != nullptr && serial != nullptr &&
                              ASN1_INTEGER_set_uint64(serial, 1000000 + i) == 1 &&
                              X509_set_serialNumber(copy, serial) == 1 && sk_X509_push(bag, copy) > 0;
            ASN1_INTEGER_free(serial);
            if (!made) throw std::runtime_error("cannot add a look-alike");
        }
    });
}

// Reads the first PEM certificate in the file; a match on issuer and serial number in the outer
// bag takes its place and the old one is freed. The replacement's ownership passes to the bag; it
// is freed when no entry matches.
void replace_certificate(const std::filesystem::path& file, const std::filesystem::path& certificate) {
    const std::string pem = read_file(certificate);
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    X509* replacement = in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
    if (replacement == nullptr) throw std::runtime_error("not a PEM certificate");
    change_signed_data(file, SignedDataOf::Signature, [replacement](PKCS7* pkcs7) {
        STACK_OF(X509)* bag = pkcs7->d.sign->cert;
        for (int i = 0; i < sk_X509_num(bag); ++i) {
            X509* old = sk_X509_value(bag, i);
            if (X509_NAME_cmp(X509_get_issuer_name(old), X509_get_issuer_name(replacement)) == 0 &&
                ASN1_INTEGER_cmp(X509_get0_serialNumber(old), X509_get0_serialNumber(replacement)) == 0) {
                sk_X509_set(bag, i, replacement);
                X509_free(old);
                return;
            }
        }
        X509_free(replacement);
        throw std::runtime_error("no certificate of that issuer and serial number in the bag");
    });
}

// Tries filler content of 0, 1, 2 and more bytes; when the entry's length comes out a multiple of
// 8 the attribute is removed and tried again one byte longer. An entry that comes to 1249 bytes is
// kept and then padded with seven `padding` bytes to 1256.
void pad_certificate_entry(const std::filesystem::path& file, char padding) {
    SignatureOf signature = read_signature(file);
    STACK_OF(X509_ATTRIBUTE)** attributes = &only_signer(signature.pkcs7.get())->unauth_attr;
    // A private attribute that nobody reads, of the length that leaves room for padding.
    for (int filler = 0;; ++filler) {
        const std::string content(static_cast<std::size_t>(filler), 'F');
        if (X509at_add1_attr_by_txt(attributes, "1.3.6.1.4.1.99999.2", V_ASN1_OCTET_STRING,
                                    reinterpret_cast<const unsigned char*>(content.data()), filler) == nullptr) {
            throw std::runtime_error("cannot add the filler");
        }
        if (certificate_entry(encode_pkcs7(signature.pkcs7.get())).size() % 8 != 0) break;
        X509_ATTRIBUTE_free(X509at_delete_attr(*attributes, X509at_get_attr_count(*attributes) - 1));
    }
    write_signature(file, signature, padding);
}

// Subject and issuer common names in bag order; the token's re-encoding stays in memory and
// nothing is written.
std::vector<BagEntry> bag_entries(const std::filesystem::path& file, SignedDataOf of) {
    SignatureOf signature = read_signature(file);
    std::vector<BagEntry> entries;
    use_signed_data(signature, of, [&entries](PKCS7* pkcs7) {
        STACK_OF(X509)* bag = pkcs7->d.sign->cert;
        for (int i = 0; i < sk_X509_num(bag); ++i) {
            const X509* cert = sk_X509_value(bag, i);
            entries.push_back({common_name(X509_get_subject_name(cert)), common_name(X509_get_issuer_name(cert))});
        }
    });
    return entries;
}

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

BnPtr new_number() {
    BnPtr number(BN_new(), BN_free);
    if (!number) throw std::runtime_error("out of memory");
    return number;
}

// An RSA key of the named numbers: the public part or the whole key pair.
KeyPtr rsa_key(const std::vector<std::pair<const char*, const BIGNUM*>>& numbers, int selection) {
    std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    for (const auto& [name, value] : numbers) {
        if (!build || OSSL_PARAM_BLD_push_BN(build.get(), name, value) != 1) {
            throw std::runtime_error("cannot describe the key");
        }
    }
    std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()),
                                                                   OSSL_PARAM_free);
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1) {
        throw std::runtime_error("cannot make the key");
    }
    return KeyPtr(key, EVP_PKEY_free);
}

// The private key is written unencrypted; either form overwrites the file.
void write_pem(const std::filesystem::path& file, EVP_PKEY* key, bool with_private_key) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new_file(file.c_str(), "w"), BIO_free);
    const int written = !out ? 0
                        : with_private_key
                            ? PEM_write_bio_PrivateKey(out.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                            : PEM_write_bio_PUBKEY(out.get(), key);
    if (written != 1) throw std::runtime_error("cannot write the key");
}

}  // namespace

// The modulus has only its top and bottom bits set, so modulus_bits 2048 gives 2^2047 + 1, exactly
// 2048 bits and odd; it is built from no primes, so only a public key is written, with exponent
// 65537.
void write_rsa_public_key(const std::filesystem::path& file, int modulus_bits) {
    BnPtr n = new_number();
    BnPtr e = new_number();
    if (BN_set_bit(n.get(), modulus_bits - 1) != 1 || BN_set_bit(n.get(), 0) != 1 || BN_set_word(e.get(), 65537) != 1) {
        throw std::runtime_error("cannot make the modulus");
    }
    const KeyPtr key = rsa_key({{OSSL_PKEY_PARAM_RSA_N, n.get()}, {OSSL_PKEY_PARAM_RSA_E, e.get()}},
                               EVP_PKEY_PUBLIC_KEY);
    write_pem(file, key.get(), false);
}

// Keeps the primes of a freshly made key and picks a public exponent of exactly `exponent_bits`
// bits, top bit set and odd, coprime to lambda = (p - 1)(q - 1) / gcd(p - 1, q - 1). With 17 bits
// e falls between 65537 and 131071. Candidates are drawn again until the gcd is 1; a failed draw
// ends the loop and throws.
void write_rsa_key_with_exponent_of(const std::filesystem::path& file, int modulus_bits, int exponent_bits) {
    const KeyPtr base(EVP_RSA_gen(static_cast<unsigned int>(modulus_bits)), EVP_PKEY_free);
    BIGNUM* p = nullptr;
    BIGNUM* q = nullptr;
    if (!base || EVP_PKEY_get_bn_param(base.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, &p) != 1 ||
        EVP_PKEY_get_bn_param(base.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, &q) != 1) {
        // p may already hold a value when only q failed; freeing a null p does nothing.
        BN_free(p);
        throw std::runtime_error("cannot make the primes");
    }
    const BnPtr owned_p(p, BN_free);
    const BnPtr owned_q(q, BN_free);
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
    BnPtr n = new_number(), p1 = new_number(), q1 = new_number(), product = new_number(), divisor = new_number(),
          lambda = new_number(), e = new_number(), d = new_number(), dp = new_number(), dq = new_number(),
          qinv = new_number(), remainder = new_number();
    // d is e's inverse modulo lcm(p - 1, q - 1), the CRT values follow from it.
    bool made = ctx && BN_mul(n.get(), p, q, ctx.get()) == 1 && BN_sub(p1.get(), p, BN_value_one()) == 1 &&
                BN_sub(q1.get(), q, BN_value_one()) == 1 && BN_mul(product.get(), p1.get(), q1.get(), ctx.get()) == 1 &&
                BN_gcd(divisor.get(), p1.get(), q1.get(), ctx.get()) == 1 &&
                BN_div(lambda.get(), remainder.get(), product.get(), divisor.get(), ctx.get()) == 1;
    while (made) {
        made = BN_rand(e.get(), exponent_bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD) == 1 &&
               BN_gcd(divisor.get(), e.get(), lambda.get(), ctx.get()) == 1;
        if (made && BN_is_one(divisor.get())) break;
    }
    // dp and dq are d reduced by p - 1 and q - 1, and qinv is q's inverse modulo p.
    made = made && BN_mod_inverse(d.get(), e.get(), lambda.get(), ctx.get()) != nullptr &&
           BN_mod(dp.get(), d.get(), p1.get(), ctx.get()) == 1 && BN_mod(dq.get(), d.get(), q1.get(), ctx.get()) == 1 &&
           BN_mod_inverse(qinv.get(), q, p, ctx.get()) != nullptr;
    if (!made) throw std::runtime_error("cannot derive the key");
    const KeyPtr key = rsa_key({{OSSL_PKEY_PARAM_RSA_N, n.get()},
                                {OSSL_PKEY_PARAM_RSA_E, e.get()},
                                {OSSL_PKEY_PARAM_RSA_D, d.get()},
                                {OSSL_PKEY_PARAM_RSA_FACTOR1, p},
                                {OSSL_PKEY_PARAM_RSA_FACTOR2, q},
                                {OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get()},
                                {OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get()},
                                {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv.get()}},
                               EVP_PKEY_KEYPAIR);
    write_pem(file, key.get(), true);
}

std::string signature_value(const std::filesystem::path& file) {
    TempFolder work;
    // osslsigncode writes the signature's DER into a file in a temporary folder, which is then
    // decoded.
    run_quietly("osslsigncode extract-signature -in " + quoted(file) + " -out " + quoted(work.path() / "sig.der"));
    const Pkcs7Ptr pkcs7 = decode_pkcs7(read_file(work.path() / "sig.der"));
    const PKCS7_SIGNER_INFO* signer = only_signer(pkcs7.get());
    // The first signer's raw signature bytes, not its digest.
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(signer->enc_digest)),
                       static_cast<std::size_t>(ASN1_STRING_length(signer->enc_digest)));
}

std::string signed_image_hash(const std::filesystem::path& file) {
    // Standard error is discarded; only the first line that starts with the label is read from
    // standard output.
    const std::string command = "osslsigncode verify -in " + quoted(file) + " 2>/dev/null";
    std::unique_ptr<FILE, decltype(&pclose)> out(popen(command.c_str(), "r"), pclose);
    if (!out) throw std::runtime_error("cannot run osslsigncode");
    char line[512];
    const std::string label = "Current message digest";
    while (std::fgets(line, sizeof line, out.get()) != nullptr) {
        const std::string text = line;
        if (text.rfind(label, 0) != 0) continue;
        std::string hex;
        // Keeps the hex digits after the first colon and turns each pair into a byte: ": 1A 2B"
        // gives 0x1A 0x2B; an odd last digit is dropped.
        for (char c : text.substr(text.find(':') + 1))
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
        std::string bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    }
    throw std::runtime_error("osslsigncode named no image hash");
}

}  // namespace test_support

#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Changes an attacker makes to a signed image, each on the file in place.
namespace test_support {

struct ImageFacts {
    std::uint64_t size_of_headers_field = 0;
    std::uint64_t security_entry = 0;  // the certificate-table directory entry
    std::uint64_t table_offset = 0;
    std::uint64_t table_size = 0;
    std::uint64_t section_count_field = 0;
    std::uint64_t section_count = 0;
    std::uint64_t section_table = 0;
    std::uint64_t first_section = 0;   // where the first section's raw data starts
    std::uint64_t last_section = 0;    // where the raw data that ends last starts
    std::uint64_t sections_end = 0;    // and where it ends
};

[[nodiscard]] ImageFacts image_facts(const std::filesystem::path& file);

// Writes `value` as 32 bits, little-endian, at `offset`.
void put_le32(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t value);

// Inserts `count` bytes of 0xCC at `offset` of an unsigned image and moves
// the raw data of every section at or after it along.
void insert_gap(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t count);

// Adds a `.reloc` section over the 0x200 bytes that follow the raw data of
// the section that ends last, and lets that section's raw data run 0x400
// bytes further, over all of the new one: the layout of real NSIS installers
// whose resource section was rewritten in front of their relocations.
void run_last_section_over_a_new_one(const std::filesystem::path& file);

// Moves the certificate table in front of the byte at `offset` and points the
// directory entry at it; every other byte keeps its order.
void move_certificate_table(const std::filesystem::path& file, std::uint64_t offset);

// Removes the `count` bytes in front of the certificate table (the signer's
// padding) and points the directory entry at the table's new place.
void remove_bytes_before_table(const std::filesystem::path& file, std::uint64_t count);

// Gives the image `count` sections that all share the raw data of its first
// one, with headers grown to hold their table.
void repeat_first_section(const std::filesystem::path& file, std::uint64_t count);

// Appends `bytes` to the one certificate entry, counted in its length and the directory's size.
void grow_certificate_entry(const std::filesystem::path& file, const std::string& bytes);

// Appends a second certificate entry carrying `bytes`.
void add_certificate_entry(const std::filesystem::path& file, const std::string& bytes);

// Declares a certificate table of `size` bytes; with `to_the_end` the file is
// extended (sparsely) so that the table ends where the file does.
void declare_certificate_table(const std::filesystem::path& file, std::uint64_t size, bool to_the_end);

// Replaces the first occurrence of `from` at or after `start` by `to`, of equal length.
void replace_first(const std::filesystem::path& file, const std::string& from, const std::string& to,
                   std::uint64_t start = 0);

// Flips the last byte of the first occurrence of `bytes`.
void flip_last_byte_of(const std::filesystem::path& file, const std::string& bytes);

// Puts `count` copies of the signature's first RFC 3161 token in front of its
// unsigned attributes, each without the token's certificates and signed
// attributes (about 300 bytes) and with its signature value broken: the right
// imprint, a signature that does not verify.
void add_junk_time_stamps(const std::filesystem::path& file, std::size_t count);

// Puts `count` copies of the signature's first time stamp, of either form,
// in front of its unsigned attributes.
void add_copies_of_the_time_stamp(const std::filesystem::path& file, std::size_t count);

// The SignedData that a change is made to: the signature's own, or that of
// its first RFC 3161 token. Nobody signs the sets changed here, so a signed
// file stays signed.
enum class SignedDataOf { Signature, FirstTimeStampToken };

// Adds `count` SHA-1 identifiers without parameters, 9 bytes each, to the
// digest algorithms of the SignedData.
void add_digest_algorithms(const std::filesystem::path& file, std::size_t count,
                           SignedDataOf of = SignedDataOf::Signature);

// Adds `count` copies of the SignedData's one SignerInfo, each as valid as it.
void add_signer_copies(const std::filesystem::path& file, std::size_t count, SignedDataOf of = SignedDataOf::Signature);

// Adds to the SignedData's bag `count` copies of the certificate that issued
// its signer, each under a serial number of its own.
void add_issuer_look_alikes(const std::filesystem::path& file, std::size_t count,
                            SignedDataOf of = SignedDataOf::Signature);

// Puts `certificate` (PEM) into the signature's bag in place of the one with
// its issuer and serial number.
void replace_certificate(const std::filesystem::path& file, const std::filesystem::path& certificate);

// Gives the signer a private unsigned attribute of the length that leaves
// the DER short of the certificate entry's 8-byte boundary, and pads the
// entry with `padding`.
void pad_certificate_entry(const std::filesystem::path& file, char padding);

// A certificate of the signature's bag, by the common names of its subject and issuer.
struct BagEntry {
    std::string subject;
    std::string issuer;
    bool operator==(const BagEntry&) const = default;
};

// The bag of the SignedData, in the order of its DER.
[[nodiscard]] std::vector<BagEntry> bag_entries(const std::filesystem::path& file,
                                                SignedDataOf of = SignedDataOf::Signature);

// Writes an RSA public key (PEM) whose modulus has `modulus_bits` bits: no
// private key belongs to it.
void write_rsa_public_key(const std::filesystem::path& file, int modulus_bits);

// Writes an RSA private key (PEM) of `modulus_bits` bits whose public
// exponent is a random odd number of `exponent_bits` bits: a sound key, but
// one whose every signature costs its verifier a private-key operation.
void write_rsa_key_with_exponent_of(const std::filesystem::path& file, int modulus_bits, int exponent_bits);

// The signer's signature value, as OpenSSL reads it from the signature that
// osslsigncode extracts.
[[nodiscard]] std::string signature_value(const std::filesystem::path& file);

// The image hash that the signature names, as osslsigncode reports it.
[[nodiscard]] std::string signed_image_hash(const std::filesystem::path& file);

}  // namespace test_support

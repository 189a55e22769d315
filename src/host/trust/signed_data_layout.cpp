/*
 * Checks the shape of an Authenticode SignedData by walking DER headers alone, before any full
 * decoding. It requires exactly one digest algorithm and one SignerInfo. Every RFC 3161 time stamp
 * among that signer's unsigned attributes must be a token that is itself a ContentInfo of the same
 * shape. Certificates are counted across the signature and all its tokens through one shared
 * counter, and the total is held to kMaxCertificates.
 */
#include "host/trust/signed_data_layout.h"

#include <algorithm>
#include <optional>

#include "host/trust/der_reader.h"
#include "host/trust/oids.h"
#include "host/trust/trust_texts.h"

namespace host::trust {
namespace {

constexpr unsigned char kCertificates = der_context(0);
constexpr unsigned char kCrls = der_context(1);
// The same octet as kCrls, but read inside a SignerInfo, where [1] marks the unsigned attributes.
constexpr unsigned char kUnsignedAttributes = der_context(1);

bool is_oid(const std::optional<DerElement>& element, std::span<const unsigned char> oid) {
    return element && element->tag == kDerOid && std::ranges::equal(element->content, oid);
}

// Walks the set's members by their headers only; returns none when any member is malformed.
std::optional<std::size_t> members(const DerElement& set) { return DerReader(set.content).count(); }

// The one element that `bytes` hold, if it carries `tag`.
std::optional<DerElement> only(std::span<const unsigned char> bytes, unsigned char tag) {
    DerReader reader(bytes);
    auto element = reader.next_if(tag);
    // Trailing bytes after the element also fail, so exactly one element is accepted.
    if (!element || !reader.at_end()) return std::nullopt;
    return element;
}

// ContentInfo ::= SEQUENCE { contentType, [0] EXPLICIT SignedData }
// SignedData ::= SEQUENCE { version, digestAlgorithms SET, contentInfo,
//     certificates [0] OPTIONAL, crls [1] OPTIONAL, signerInfos SET }
// The one SignerInfo of a SignedData laid out as Authenticode has it; its
// certificates are added to `certificates`.
std::optional<DerElement> only_signer(std::span<const unsigned char> content_info, std::size_t& certificates) {
    const auto info = only(content_info, kDerSequence);
    if (!info) return std::nullopt;
    DerReader fields(info->content);
    if (!is_oid(fields.next(), oid::kSignedData)) return std::nullopt;
    const auto wrapped = fields.next_if(der_context(0));
    const auto signed_data = wrapped ? only(wrapped->content, kDerSequence) : std::nullopt;
    if (!signed_data || !fields.at_end()) return std::nullopt;

    DerReader parts(signed_data->content);
    const auto version = parts.next_if(kDerInteger);
    const auto digests = parts.next_if(kDerSet);
    const auto content = parts.next_if(kDerSequence);
    // Exactly one digest algorithm is allowed, so a set with two fails here.
    if (!version || !digests || !content || members(*digests) != 1u) return std::nullopt;
    if (const auto bag = parts.next_if(kCertificates)) {
        const auto count = members(*bag);
        if (!count) return std::nullopt;
        // Added before the rest is checked; a later failure makes the caller reject anyway, so the
        // total is then unused.
        certificates += *count;
    }
    // The result is discarded on purpose, since next_if consumes the element only when the tag
    // matches.
    static_cast<void>(parts.next_if(kCrls));  // which nothing here reads
    const auto signers = parts.next_if(kDerSet);
    if (!signers || !parts.at_end()) return std::nullopt;
    return only(signers->content, kDerSequence);
}

// Attribute ::= SEQUENCE { type, values SET }, among the SignerInfo's
// [1] unsignedAttributes; each RFC 3161 value is a ContentInfo of its own.
bool time_stamp_tokens_laid_out(const DerElement& signer, std::size_t& certificates) {
    DerReader fields(signer.content);
    while (!fields.at_end()) {
        const auto field = fields.next();
        if (!field) return false;
        // Fields before the unsigned attributes, such as the signed ones, are stepped over whole.
        if (field->tag != kUnsignedAttributes) continue;
        DerReader attributes(field->content);
        while (!attributes.at_end()) {
            const auto attribute = attributes.next_if(kDerSequence);
            if (!attribute) return false;
            DerReader parts(attribute->content);
            const auto type = parts.next();
            const auto values = parts.next_if(kDerSet);
            if (!values || !parts.at_end()) return false;
            // Attributes of other types still had to be well-formed, but their values are not
            // looked into.
            if (!is_oid(type, oid::kRfc3161TimeStamp)) continue;
            DerReader tokens(values->content);
            while (!tokens.at_end()) {
                const auto token = tokens.next();
                // whole hands over the token with its own header, which only_signer reads as a
                // ContentInfo; tokens nested inside a token are not searched.
                if (!token || !only_signer(token->whole, certificates)) return false;
            }
        }
    }
    return true;
}

}  // namespace

Result<void> check_signed_data_layout(std::span<const unsigned char> der) {
    std::size_t certificates = 0;
    const auto signer = only_signer(der, certificates);
    if (!signer || !time_stamp_tokens_laid_out(*signer, certificates) || certificates > kMaxCertificates) {
        return make_error(text::kMalformedSignature);
    }
    return {};
}

}  // namespace host::trust

/*
 * Reads DER headers one at a time from the front of a byte span, returning each element's tag,
 * content and whole encoding as views into the same bytes and moving past it. next_if and count
 * are built on next, and a failed read leaves the position where it was.
 */
#include "host/trust/der_reader.h"

namespace host::trust {
namespace {

constexpr unsigned char kHighTagNumber = 0x1F;
constexpr unsigned char kLongLength = 0x80;
// No element of a table capped at a few MiB needs more length octets.
constexpr std::size_t kMaxLengthOctets = 4;

}  // namespace

std::optional<DerElement> DerReader::next() {
    // A tag whose low five bits are all ones would continue into further octets, and that form is
    // refused here.
    if (rest_.size() < 2 || (rest_[0] & kHighTagNumber) == kHighTagNumber) return std::nullopt;
    std::size_t header = 2;
    std::size_t length = rest_[1];
    if ((length & kLongLength) != 0) {
        const std::size_t octets = length & ~std::size_t{kLongLength};
        if (octets == 0 || octets > kMaxLengthOctets || rest_.size() < 2 + octets) return std::nullopt;
        length = 0;
        // Big-endian: 0x82 0x01 0x00 gives two length octets, a length of 256 and a header of 4.
        for (std::size_t i = 0; i < octets; ++i) length = length << 8 | rest_[2 + i];
        header += octets;
    }
    if (length > rest_.size() - header) return std::nullopt;
    const DerElement element{rest_[0], rest_.subspan(header, length), rest_.first(header + length)};
    rest_ = rest_.subspan(header + length);
    return element;
}

std::optional<DerElement> DerReader::next_if(unsigned char tag) {
    if (rest_.empty() || rest_[0] != tag) return std::nullopt;
    return next();
}

std::optional<std::size_t> DerReader::count() {
    std::size_t elements = 0;
    while (!at_end()) {
        if (!next()) return std::nullopt;
        ++elements;
    }
    return elements;
}

}  // namespace host::trust

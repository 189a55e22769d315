#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace host::trust {

// One DER element: its identifier octet and its content octets.
struct DerElement {
    unsigned char tag = 0;
    std::span<const unsigned char> content;
    // The element's octets from its tag to the end of its content.
    std::span<const unsigned char> whole;
};

inline constexpr unsigned char kDerInteger = 0x02;
inline constexpr unsigned char kDerOctetString = 0x04;
inline constexpr unsigned char kDerOid = 0x06;
inline constexpr unsigned char kDerSequence = 0x30;
inline constexpr unsigned char kDerSet = 0x31;

// The context-specific constructed tag [n].
constexpr unsigned char der_context(unsigned char n) { return static_cast<unsigned char>(0xA0 | n); }

// Walks the elements that follow one another in `bytes`, reading nothing
// but their headers, so that counting the members of a set costs no more
// than the set's size. Only definite lengths and one-octet tags are taken:
// signatures are DER, and anything else ends the walk as malformed.
class DerReader {
public:
    explicit DerReader(std::span<const unsigned char> bytes) : rest_(bytes) {}

    [[nodiscard]] bool at_end() const { return rest_.empty(); }

    // The next element, or none when the bytes do not hold a well-formed one.
    [[nodiscard]] std::optional<DerElement> next();

    // The next element if it carries `tag`; none, and nothing consumed, otherwise.
    [[nodiscard]] std::optional<DerElement> next_if(unsigned char tag);

    // How many elements remain, reading to the end; none when one is malformed.
    [[nodiscard]] std::optional<std::size_t> count();

private:
    std::span<const unsigned char> rest_;
};

}  // namespace host::trust

/*
 * Converts between bytes and Z85 text. Each group of 4 bytes is read big-endian as a 32-bit number
 * and written as five base-85 digits from the alphabet, most significant first. Decoding inverts
 * this through a 256-entry table built at compile time, which maps each character to its digit.
 */
#include "host/codec/z85.h"

#include <array>

namespace host {
namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

// Marks bytes outside the alphabet; real digits run from 0 to 84, so the marker never collides
// with one.
constexpr std::uint8_t not_a_digit = 0xFF;

constexpr std::array<std::uint8_t, 256> digit_values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(not_a_digit);
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}();

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % 4 != 0) return make_error("z85: input length is not a multiple of 4");
    std::string text(bytes.size() / 4 * 5, '\0');
    for (std::size_t word = 0; word < bytes.size() / 4; ++word) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[word * 4 + i];
        // Fills the group's five slots from last to first, taking value % 85 each time. Since 85^5
        // exceeds 2^32, five digits hold any 32-bit value.
        for (std::size_t i = 5; i-- > 0;) {
            text[word * 5 + i] = alphabet[value % 85];
            value /= 85;
        }
    }
    return text;
}

Result<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    if (text.size() % 5 != 0) return make_error("z85: input length is not a multiple of 5");
    std::vector<std::uint8_t> bytes(text.size() / 5 * 4);
    for (std::size_t group = 0; group < text.size() / 5; ++group) {
        // 64 bits, because five digits reach up to 85^5 - 1, more than 32 bits can hold; the check
        // after the loop rejects such groups.
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const std::uint8_t digit = digit_values[static_cast<unsigned char>(text[group * 5 + i])];
            if (digit == not_a_digit) return make_error("z85: character outside the alphabet");
            value = value * 85 + digit;
        }
        if (value > 0xFFFFFFFFu) return make_error("z85: group value exceeds 32 bits");
        for (std::size_t i = 4; i-- > 0;) {
            bytes[group * 4 + i] = static_cast<std::uint8_t>(value & 0xFF);
            value >>= 8;
        }
    }
    return bytes;
}

}  // namespace host

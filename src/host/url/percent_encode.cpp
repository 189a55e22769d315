/*
 * Percent-encodes bytes against nested encode sets and decodes "%XX" escapes. Each set is a
 * 256-entry table built at compile time by adding characters to the set it extends, so each set
 * contains every byte of the one before it. percent_encode_byte looks up the table for the
 * requested set and writes the byte either as is or as a three-character escape. percent_encode
 * applies it to every byte of a string.
 */
#include "host/url/percent_encode.h"

#include <array>
#include <cstddef>
#include <initializer_list>

#include "host/url/ascii.h"

namespace host::url {
namespace {

using Table = std::array<bool, 256>;

// The table is taken by value, so the set being extended is left unchanged.
constexpr Table with(Table table, std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes) table[b] = true;
    return table;
}

constexpr Table c0_control_table() {
    Table table{};
    // Marks bytes below 0x20 and above 0x7E, which covers DEL and every non-ASCII byte.
    for (std::size_t b = 0; b < 256; ++b) table[b] = b < 0x20 || b > 0x7E;
    return table;
}

constexpr Table kC0Control = c0_control_table();
constexpr Table kFragment = with(kC0Control, {' ', '"', '<', '>', '`'});
constexpr Table kQuery = with(kC0Control, {' ', '"', '#', '<', '>'});
constexpr Table kSpecialQuery = with(kQuery, {'\''});
constexpr Table kPath = with(kQuery, {'?', '^', '`', '{', '}'});
constexpr Table kUserinfo = with(kPath, {'/', ':', ';', '=', '@', '[', '\\', ']', '|'});
constexpr Table kComponent = with(kUserinfo, {'$', '%', '&', '+', ','});
constexpr Table kFormUrlencoded = with(kComponent, {'!', '\'', '(', ')', '~'});

constexpr const Table& table_of(EncodeSet set) {
    switch (set) {
        case EncodeSet::kC0Control: return kC0Control;
        case EncodeSet::kFragment: return kFragment;
        case EncodeSet::kQuery: return kQuery;
        case EncodeSet::kSpecialQuery: return kSpecialQuery;
        case EncodeSet::kPath: return kPath;
        case EncodeSet::kUserinfo: return kUserinfo;
        case EncodeSet::kComponent: return kComponent;
        case EncodeSet::kFormUrlencoded: return kFormUrlencoded;
    }
    // Reached only for a value outside the listed enumerators.
    return kC0Control;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

}  // namespace

void percent_encode_byte(unsigned char byte, EncodeSet set, std::string& out) {
    // Only the form-urlencoded set writes a space as '+' instead of "%20".
    if (set == EncodeSet::kFormUrlencoded && byte == ' ') {
        out += '+';
    } else if (table_of(set)[byte]) {
        // Uses uppercase hex: ':' (0x3A) becomes "%3A".
        const char encoded[3] = {'%', kUpperHex[byte >> 4], kUpperHex[byte & 0xF]};
        out.append(encoded, 3);
    } else {
        out += static_cast<char>(byte);
    }
}

void percent_encode(std::string_view input, EncodeSet set, std::string& out) {
    for (char c : input) percent_encode_byte(static_cast<unsigned char>(c), set, out);
}

std::string percent_decode(std::string_view input) {
    std::string output;
    output.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // Decodes only when two hex digits follow; otherwise the '%' is copied literally, so "%zz"
        // stays "%zz".
        if (input[i] == '%' && i + 2 < input.size() && ascii::is_hex_digit(input[i + 1]) &&
            ascii::is_hex_digit(input[i + 2])) {
            // "%41" gives 'A' (4*16+1 = 65). The loop then skips the two digits.
            output += static_cast<char>(ascii::hex_value(input[i + 1]) * 16 +
                                        ascii::hex_value(input[i + 2]));
            i += 2;
        } else {
            output += input[i];
        }
    }
    return output;
}

}  // namespace host::url

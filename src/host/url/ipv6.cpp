/*
 * Parses the text of a bracketed IPv6 host into eight 16-bit pieces, and turns such pieces back
 * into text. parse_ipv6 walks the input with a Cursor and reads up to four hex digits per piece.
 * It notes the piece where a "::" falls, hands any dotted-decimal tail to parse_ipv4_in_ipv6, and
 * at the end moves the pieces written after "::" to the end of the array. serialize_ipv6 asks
 * compressed_piece_index which zero run to drop, then writes every other piece in lowercase hex
 * without leading zeros.
 */
#include "host/url/ipv6.h"

#include <cstddef>
#include <utility>

#include "host/url/ascii.h"

namespace host::url {
namespace {

// Returned by Cursor::c past the end. It is negative, so it never equals a byte, which c returns
// as 0 to 255.
constexpr int kEof = -1;

class Cursor {
public:
    explicit Cursor(std::string_view input) : input_(input) {}
    [[nodiscard]] int c() const {
        return pointer_ < input_.size() ? static_cast<unsigned char>(input_[pointer_]) : kEof;
    }
    // Tests the byte after the current one, not the current one.
    [[nodiscard]] bool remaining_starts_with(char ch) const {
        return pointer_ + 1 < input_.size() && input_[pointer_ + 1] == ch;
    }
    void advance(std::size_t n = 1) { pointer_ += n; }
    // Callers pass at most the count of bytes they just advanced over, so the position never goes
    // below zero.
    void back(std::size_t n) { pointer_ -= n; }

private:
    std::string_view input_;
    std::size_t pointer_ = 0;
};

// Steps 6.5.3 onwards: the dotted IPv4 tail, written into `address` from
// `piece_index`; false on failure.
bool parse_ipv4_in_ipv6(Cursor& cursor, Ipv6Address& address, std::size_t piece_index) {
    // 6.5.3. If pieceIndex is greater than 6, return failure.
    if (piece_index > 6) return false;
    // Counts the dotted numbers read so far. Each pair of numbers fills one 16-bit piece, and
    // exactly four are required.
    int numbers_seen = 0;
    while (cursor.c() != kEof) {
        int ipv4_piece = -1;
        // Every number after the first needs a dot before it, and a fifth number fails, as in
        // "1.2.3.4.5".
        if (numbers_seen > 0) {
            if (cursor.c() == '.' && numbers_seen < 4) {
                cursor.advance();
            } else {
                return false;
            }
        }
        // An empty number fails here, as in "1..2" or a trailing dot.
        if (!ascii::is_digit(cursor.c())) return false;
        while (ascii::is_digit(cursor.c())) {
            const int number = cursor.c() - '0';
            if (ipv4_piece == -1) {
                ipv4_piece = number;
            } else if (ipv4_piece == 0) {
                return false;
            } else {
                ipv4_piece = ipv4_piece * 10 + number;
            }
            // Checked on every digit, so a long digit run stops before the int can overflow.
            if (ipv4_piece > 255) return false;
            cursor.advance();
        }
        // The first number of a pair becomes the high byte. For "192.168" the piece goes
        // 0*0x100+192 = 192, then 192*0x100+168 = 0xC0A8. This relies on the piece starting at
        // zero.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        // After the second and fourth numbers the next piece is used, so the tail fills two
        // pieces. That is why a piece_index above 6 fails.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
    }
    // Fewer than four numbers fails, as in "1.2.3".
    return numbers_seen == 4;
}

// Find the IPv6 address compressed piece index: the first longest run of
// two or more zero pieces, or none.
std::optional<std::size_t> compressed_piece_index(const Ipv6Address& address) {
    // longest_size starts at 1, so a single zero piece is never compressed. The strict ">" keeps
    // the first of equally long runs.
    std::optional<std::size_t> longest_index;
    std::size_t longest_size = 1;
    std::optional<std::size_t> found_index;
    std::size_t found_size = 0;
    for (std::size_t i = 0; i < address.size(); ++i) {
        // A nonzero piece closes the current zero run and compares it with the longest so far.
        if (address[i] != 0) {
            if (found_size > longest_size) {
                longest_index = found_index;
                longest_size = found_size;
            }
            found_index.reset();
            found_size = 0;
        } else {
            if (!found_index) found_index = i;
            ++found_size;
        }
    }
    // A run that reaches the last piece is compared only here. For 1,0,0,2,0,0,0,3 the result is
    // 4, because the second run (size 3) beats the first (size 2).
    if (found_size > longest_size) return found_index;
    return longest_index;
}

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    // Zero-filled, so pieces skipped by "::" stay zero and the IPv4 tail can build its pieces up
    // from zero.
    Ipv6Address address{};
    std::size_t piece_index = 0;
    std::optional<std::size_t> compress;
    Cursor cursor(input);

    // 5. A leading ":" must be the start of "::".
    if (cursor.c() == ':') {
        if (!cursor.remaining_starts_with(':')) return std::nullopt;
        cursor.advance(2);
        // A leading "::" leaves piece 0 as zero and sets compress and piece_index to 1.
        compress = ++piece_index;
    }
    while (cursor.c() != kEof) {
        // A ninth piece fails.
        if (piece_index == 8) return std::nullopt;
        // Single colons after a piece are consumed further down, so a colon seen here is the
        // second half of "::". A second "::", as in "1::2::3", fails.
        if (cursor.c() == ':') {
            if (compress) return std::nullopt;
            cursor.advance();
            compress = ++piece_index;
            continue;
        }
        std::uint32_t value = 0;
        std::size_t length = 0;
        // At most four hex digits are read. A fifth digit is left as the current byte, fails the
        // check below and rejects the input.
        while (length < 4 && ascii::is_hex_digit(cursor.c())) {
            value = value * 0x10 + static_cast<std::uint32_t>(ascii::hex_value(cursor.c()));
            cursor.advance();
            ++length;
        }
        if (cursor.c() == '.') {
            if (length == 0) return std::nullopt;
            cursor.back(length);
            if (!parse_ipv4_in_ipv6(cursor, address, piece_index)) return std::nullopt;
            // The tail filled two pieces and consumed the rest of the input.
            piece_index += 2;
            break;
        }
        if (cursor.c() == ':') {
            cursor.advance();
            // A trailing single colon, as in "1:", fails. In "1::" the second colon is not the
            // end, so it is taken as "::" on the next pass.
            if (cursor.c() == kEof) return std::nullopt;
        } else if (cursor.c() != kEof) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // 7. Move the pieces after the compression to the end.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            // Example "1::2": piece 0 is 1, compress is 1 and piece 1 is 2, so swaps is 1.
            // Swapping pieces 7 and 1 gives 1:0:0:0:0:0:0:2.
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string output;
    // 39 is the longest output: eight four-digit pieces plus seven colons.
    output.reserve(39);
    const std::optional<std::size_t> compress = compressed_piece_index(address);
    bool ignore0 = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        // After the marker, zero pieces are skipped until the first nonzero piece. That skips
        // exactly the compressed run, which is all zeros.
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // At piece 0 nothing wrote a colon yet, so the marker needs two, as in
            // [0,0,0,0,0,0,0,1] giving "::1". Elsewhere the previous piece already wrote its
            // trailing colon, so 1 followed by seven zeros gives "1::".
            output += i == 0 ? "::" : ":";
            ignore0 = true;
            continue;
        }
        bool leading = true;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int digit = (address[i] >> shift) & 0xF;
            // Leading zero digits are dropped, but the last digit is always written: 0x00ab gives
            // "ab" and 0 gives "0".
            if (leading && digit == 0 && shift != 0) continue;
            leading = false;
            output += kHex[digit];
        }
        if (i != 7) output += ':';
    }
    return output;
}

}  // namespace host::url

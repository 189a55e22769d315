#include "host/url/ipv4.h"

#include <array>
#include <cstddef>

#include "host/url/ascii.h"

namespace host::url {
namespace {

// Any value above this is out of range for every part, so larger numbers
// saturate here instead of overflowing.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

// The IPv4 number parser; the validation-error flag of the standard's tuple
// is not needed, since no caller reports validation errors.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    // 1. If input is the empty string, then return failure.
    if (input.empty()) return std::nullopt;
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    // 6. If input is the empty string, then return (0, true).
    if (input.empty()) return 0;
    std::uint64_t output = 0;
    for (char c : input) {
        int digit = -1;
        if (radix == 16 && ascii::is_hex_digit(c)) digit = ascii::hex_value(c);
        if (radix == 10 && ascii::is_digit(c)) digit = c - '0';
        if (radix == 8 && c >= '0' && c <= '7') digit = c - '0';
        if (digit < 0) return std::nullopt;
        output = output * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (output > kSaturated) output = kSaturated;
    }
    return output;
}

// The last item of `input` strictly split on ".", ignoring one trailing empty item.
std::string_view last_part(std::string_view input) {
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    const std::size_t dot = input.rfind('.');
    return dot == std::string_view::npos ? input : input.substr(dot + 1);
}

}  // namespace

bool ends_in_a_number(std::string_view input) {
    const std::string_view last = last_part(input);
    if (!last.empty()) {
        bool all_digits = true;
        for (char c : last) all_digits = all_digits && ascii::is_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    // 1-2. Strictly split on "."; a last empty part is dropped when others exist.
    if (input.size() > 1 && input.back() == '.') input.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot == std::string_view::npos
                                                              ? std::string_view::npos
                                                              : dot - start);
        // 4. More than four parts is failure.
        if (count == 4) return std::nullopt;
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // 8. If any but the last item in numbers is greater than 255, return failure.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    // 9. The last item must be below 256^(5 - size).
    const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - count));
    if (numbers[count - 1] >= limit) return std::nullopt;
    std::uint64_t ipv4 = numbers[count - 1];
    for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    std::string output;
    output.reserve(15);
    for (int shift = 24; shift >= 0; shift -= 8) {
        output += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) output += '.';
    }
    return output;
}

}  // namespace host::url

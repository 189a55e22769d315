/*
 * Checks byte strings against the UTF-8 rules and builds a repaired copy only when they fail.
 * valid_sequence_length judges one sequence from its lead byte. to_scalar_values scans with it and
 * returns the input untouched when every sequence passes; otherwise it copies the valid prefix and
 * walks the rest, putting one replacement sequence for each invalid subpart.
 */
#include "host/url/utf8.h"

#include <cstddef>

namespace host::url {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `pos`, or 0 when the bytes there
// are a maximal invalid subpart whose length goes to `invalid_length`.
std::size_t valid_sequence_length(std::string_view s, std::size_t pos, std::size_t& invalid_length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    invalid_length = 1;
    if (lead < 0x80) return 1;
    std::size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        // The narrowed bounds hold for the first continuation byte only and then reset to
        // 0x80..0xBF. For example, E0 80 fails there with invalid_length 1, so the 80 is judged
        // again as its own invalid lead.
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;
        needed = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
        needed = 3;
    } else {
        return 0;
    }
    for (std::size_t seen = 1; seen <= needed; ++seen) {
        // A sequence cut off by the end counts as one subpart: E2 82 at the end gives
        // invalid_length 2 and a single replacement.
        if (pos + seen >= s.size()) {
            invalid_length = seen;
            return 0;
        }
        const unsigned char b = byte(pos + seen);
        if (b < lower || b > upper) {
            invalid_length = seen;
            return 0;
        }
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

}  // namespace

bool is_ascii(std::string_view input) {
    for (char c : input) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::string_view to_scalar_values(std::string_view input, std::string& storage) {
    std::size_t pos = 0;
    std::size_t invalid_length = 0;
    while (pos < input.size()) {
        const std::size_t n = valid_sequence_length(input, pos, invalid_length);
        if (n == 0) break;
        pos += n;
    }
    // From here on the returned view points into `storage`, so storage must outlive it.
    if (pos == input.size()) return input;

    storage.assign(input.substr(0, pos));
    while (pos < input.size()) {
        const std::size_t n = valid_sequence_length(input, pos, invalid_length);
        if (n == 0) {
            storage += kReplacement;
            pos += invalid_length;
        } else {
            storage.append(input.substr(pos, n));
            pos += n;
        }
    }
    return storage;
}

}  // namespace host::url

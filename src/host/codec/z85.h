#pragma once

// Z85, the ZeroMQ Base-85 encoding (https://rfc.zeromq.org/spec/32/):
// four-byte big-endian words, five characters each, most significant digit
// first, in the standard's alphabet.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace host {

// Fails when the length is not a multiple of 4.
[[nodiscard]] Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

// Fails when the length is not a multiple of 5, on a character outside the
// alphabet, or on a group whose value does not fit in 32 bits.
[[nodiscard]] Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace host

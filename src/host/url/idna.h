#pragma once

// Unicode ToASCII (UTS #46) with the options the URL Standard's domain parser
// uses when it is not strict.

#include <optional>
#include <string>
#include <string_view>

namespace host::url {

// Runs ToASCII on UTF-8 `domain` with CheckHyphens, UseSTD3ASCIIRules and
// VerifyDnsLength false, CheckBidi and CheckJoiners true, nontransitional
// processing. None when ToASCII records an error.
[[nodiscard]] std::optional<std::string> unicode_to_ascii(std::string_view domain);

}  // namespace host::url

#pragma once

#include <string>

namespace host {

// The per-run secret that every page request must carry: 16 bytes of the
// operating system's random source as 20 characters of Z85. A failing
// random source ends the process, since a weak key must never be used.
// The key is never logged or shown.
[[nodiscard]] std::string make_invoke_key();

}  // namespace host

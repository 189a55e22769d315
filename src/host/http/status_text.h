#pragma once

#include <string>

namespace host::http {

// The status as HTTP prints it: the three-digit code, a blank and the
// standard reason phrase ("404 Not Found"), or "<unknown status code>" in
// place of the phrase when the code has none.
[[nodiscard]] std::string status_text(int code);

}  // namespace host::http

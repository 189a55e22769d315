#pragma once

#include <string_view>

namespace host {

// Writes one diagnostic line to the standard error stream in a single write,
// so that lines from several threads never interleave. `line` ends with "\n".
void log_stderr(std::string_view line);

}  // namespace host

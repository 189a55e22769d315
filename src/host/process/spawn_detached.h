#pragma once

#include <string>
#include <vector>

#include "host/base/result.h"

namespace host::process {

// Starts `argv[0]` (looked up on PATH) with the given arguments and does not
// wait for it; it is reaped without the caller's help, so no zombie remains.
Result<void> spawn_detached(const std::vector<std::string>& argv);

}  // namespace host::process

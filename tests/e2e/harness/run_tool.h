#pragma once

#include <string>
#include <vector>

#include "environment.h"
#include "host/base/result.h"
#include "wait.h"

namespace e2e {

// Runs a command-line tool to its end. Succeeds with the tool's output (both
// streams, one line per row) when it exits with code 0; otherwise the error
// names the tool, how it ended and what it printed.
host::Result<std::string> run_tool(const std::string& executable, const std::vector<std::string>& args,
                                   const Environment& env, Timeout timeout = 30s);

}  // namespace e2e

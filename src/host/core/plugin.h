#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/base/result.h"
#include "host/core/app.h"
#include "host/core/invoke.h"

namespace host {

// A service of the framework: page commands under "plugin:<name>|<command>",
// scripts for every page and a hook run once when the application starts.
struct Plugin {
    std::string name;
    // Main frame only, after each window's own initialization scripts.
    std::vector<std::string> page_scripts;
    // Returns false when it does not know the command.
    std::function<bool(Invoke&)> command_handler;
    // Run when the application is built, before any window; an error is fatal.
    std::function<Result<void>(const App&)> setup;
};

}  // namespace host

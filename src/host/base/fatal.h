#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace host {

// Ends the process at once, abnormally and without unwinding or clean-up,
// for the situations that the build's constants or the start-up order rule
// out. Never used for anything a page, the site or the user can cause.
[[noreturn]] inline void fatal(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace host

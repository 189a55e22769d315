#pragma once

#include <string>

#include "program/identity.h"

namespace kiru {

// A desktop browser's user agent with the client's own token at the end, so
// the site can tell it runs inside the client.
[[nodiscard]] inline std::string user_agent() {
    return std::string(
               "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/122.0.0.0 Safari/537.36 Edg/122.0.0.0 KIRUClient/") +
           kProgramVersion;
}

}  // namespace kiru

#pragma once

#include <string>

namespace kiru {

// The program's version, compiled in; the user agent and the version query carry it.
inline constexpr const char* kProgramVersion = "0.2.0";

// A desktop browser's user agent with the client's own token at the end, so
// the site can tell it runs inside the client.
[[nodiscard]] inline std::string user_agent() {
    return std::string(
               "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
               "Chrome/122.0.0.0 Safari/537.36 Edg/122.0.0.0 KIRUClient/") +
           kProgramVersion;
}

}  // namespace kiru

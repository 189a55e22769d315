/*
 * Repeats write until the whole line is out, resuming after partial writes and interruptions, and
 * gives up silently on any other error.
 */
#include "host/base/log_stderr.h"

#include <cerrno>

#include <unistd.h>

namespace host {

void log_stderr(std::string_view line) {
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere left to report to
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace host

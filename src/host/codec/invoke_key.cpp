/*
 * Fills 16 bytes from getrandom, looping because a call may return fewer bytes or be interrupted,
 * then encodes them as Z85. Any failure on either step ends the process.
 */
#include "host/codec/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/base/fatal.h"
#include "host/codec/z85.h"

namespace host {

std::string make_invoke_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            fatal(std::string("unable to read the operating system's random source: ") +
                  std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    // Sixteen is a multiple of 4, so encoding yields 20 characters, and the error branch can be
    // reached only if that constant changes.
    auto key = z85_encode(bytes);
    if (!key.ok()) fatal(key.error().message);
    return std::move(key).value();
}

}  // namespace host

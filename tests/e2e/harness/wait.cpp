/*
 * Polls a condition until it holds or a steady-clock deadline passes.
 */
#include "wait.h"

#include <thread>

namespace e2e {

bool wait_until(const std::function<bool()>& ready, Timeout timeout, Timeout interval) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // ready is asked before the deadline check, so even a zero timeout asks it once.
        if (ready()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace e2e

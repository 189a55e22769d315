#pragma once

#include <chrono>
#include <functional>

namespace e2e {

using namespace std::chrono_literals;
using Timeout = std::chrono::milliseconds;

// Asks `ready` again and again until it holds or `timeout` has passed; for
// state that has no event to wait on (X properties, files written by others).
bool wait_until(const std::function<bool()>& ready, Timeout timeout, Timeout interval = 50ms);

}  // namespace e2e

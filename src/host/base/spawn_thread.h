#pragma once

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "host/base/fatal.h"

namespace host {

// Starts a detached thread with the default stack size. The system refusing
// a thread is fatal: nothing the caller could do would let it go on.
template <class Function, class... Args>
void spawn_thread(Function&& function, Args&&... args) {
    try {
        std::thread(std::forward<Function>(function), std::forward<Args>(args)...).detach();
    } catch (const std::system_error& error) {
        fatal(std::string("failed to spawn thread: ") + error.what());
    }
}

}  // namespace host

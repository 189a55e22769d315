#pragma once

namespace kiru {

// The client's run sequence: sets up the framework, builds the application
// context on a thread of its own, runs the event loop and ends the process
// with the loop's exit code.
[[noreturn]] void run();

// The process's main routine.
[[noreturn]] void app_main();

}  // namespace kiru

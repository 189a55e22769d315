#pragma once

#include <functional>
#include <memory>

#include "host/base/result.h"

namespace host {

// The event loop's task queue and its exit request. It needs no display: it
// runs GLib's default main context, which GTK shares.
class MainThread {
public:
    // The constructing thread is the main thread.
    MainThread();
    ~MainThread();
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    [[nodiscard]] bool is_current() const;

    // Runs `task` at once on the main thread, otherwise queues it in posting
    // order. Fails only once the loop has gone.
    Result<void> post(std::function<void()> task);

    // Always queued, also on the main thread, so that the caller's own work
    // finishes first.
    Result<void> queue(std::function<void()> task);
    Result<void> request_exit(int code);

    // Runs until an exit is requested or quit() is called; returns the code.
    // After it returns, the loop has gone and every post fails.
    int run();

    // Ends the loop from the main thread with `code` (the last window closed).
    void quit(int code);

    // Drops queued tasks and refuses further ones.
    void shut_down();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The text of every failed post.
inline constexpr const char* loop_gone_message = "runtime error: failed to send message to the webview";

}  // namespace host

/*
 * Launches Xvfb with -displayfd so it picks a free display and reports the number through a pipe.
 * It can then start openbox on that display and wait until openbox has claimed the screen. The
 * display string ":N" feeds environment() for every child. The destructor stops the window manager
 * before the server.
 */
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "tool_paths.h"
#include "x_windows.h"

namespace e2e {
namespace {

// The number of the descriptor on which Xvfb writes the display it took.
constexpr int kDisplayFdInChild = 3;

// Reads the display number that Xvfb writes once it accepts connections.
host::Result<std::string> read_display_number(int fd, Timeout timeout) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<char, 64> buffer{};
    // Reads until a newline arrives, since the number may come in pieces; only the text before the
    // first newline is returned.
    while (text.find('\n') == std::string::npos) {
        // The remaining wait is recomputed from a fixed deadline, so repeated polls can't stretch
        // the total beyond the timeout.
        const auto left = std::chrono::duration_cast<Timeout>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return host::make_error("Xvfb did not report a display number");
        pollfd p{fd, POLLIN, 0};
        // A poll timeout or interruption loops back to the deadline check, which ends the wait
        // once time is up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        // End of file before a newline means Xvfb exited or closed the descriptor; the partial
        // text goes into the error.
        if (n <= 0) return host::make_error("Xvfb closed its display pipe: " + text);
        text.append(buffer.data(), static_cast<size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

}  // namespace

host::Result<std::unique_ptr<XServer>> XServer::start(XServerOptions options) {
    std::array<int, 2> pipe_fds{-1, -1};
    // O_CLOEXEC keeps both ends out of children by default; the write end is handed to Xvfb
    // explicitly through inherited_fds as descriptor 3.
    if (pipe2(pipe_fds.data(), O_CLOEXEC) != 0) return host::make_error("pipe for Xvfb failed");

    std::unique_ptr<XServer> server(new XServer());
    // -noreset: the helpers' short probe connections would otherwise reset
    // the server each time they close, and a client connecting meanwhile fails.
    auto xvfb = Process::spawn({
        .executable = paths::xvfb(),
        .args = {"-displayfd", std::to_string(kDisplayFdInChild), "-screen", "0", options.screen, "-nolisten",
                 "tcp", "-ac", "-nocursor", "-noreset"},
        .env = Environment::minimal(),
        .inherited_fds = {{pipe_fds[1], kDisplayFdInChild}},
    });
    ::close(pipe_fds[1]);
    // The parent's write end has just been closed, so once Xvfb's copy closes, read() sees end of
    // file instead of waiting forever.
    if (!xvfb) {
        ::close(pipe_fds[0]);
        return xvfb.error();
    }
    // Stored before waiting so that any early return destroys the server, whose destructor stops
    // Xvfb.
    server->xvfb_ = std::move(*xvfb);
    auto number = read_display_number(pipe_fds[0], 30s);
    ::close(pipe_fds[0]);
    // Xvfb's transcript is appended to explain why no number came.
    if (!number) return host::make_error(number.error().message + "\n" + server->xvfb_->transcript());
    server->display_ = ":" + *number;

    if (options.window_manager == WindowManager::Openbox) {
        // openbox gets the caller's environment with this server's DISPLAY merged in; --sm-disable
        // keeps it from contacting a session manager.
        auto wm = Process::spawn({
            .executable = paths::openbox(),
            .args = {"--sm-disable"},
            .env = Environment(options.env).merge(server->environment()),
            .inherited_fds = {},
        });
        if (!wm) return wm.error();
        server->window_manager_ = std::move(*wm);
        // Readiness is the root window's _NET_SUPPORTING_WM_CHECK property, polled every 50 ms.
        if (!wait_until([&] { return window_manager_running(server->display_); }, 30s))
            return host::make_error("openbox did not take over the screen:\n" +
                                    server->window_manager_->transcript());
    }
    return server;
}

XServer::~XServer() {
    // The window manager goes first, while its display still exists.
    if (window_manager_) window_manager_->stop();
    if (xvfb_) xvfb_->stop();
}

Environment XServer::environment() const {
    Environment env;
    env.set("DISPLAY", display_);
    return env;
}

}  // namespace e2e

#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "environment.h"
#include "host/base/result.h"
#include "wait.h"

namespace e2e {

enum class Stream { Out, Err };

struct OutputLine {
    Stream stream;
    std::string text;
};

struct ExitStatus {
    enum class Kind { Exited, Signaled };
    Kind kind;
    int value;  // the exit code, or the number of the signal

    [[nodiscard]] bool exited_with(int code) const { return kind == Kind::Exited && value == code; }
    [[nodiscard]] bool killed_by(int signal) const { return kind == Kind::Signaled && value == signal; }
    [[nodiscard]] std::string describe() const;
};

// An open descriptor of the parent that the child gets under a chosen number.
struct InheritedFd {
    int parent_fd;
    int child_fd;
};

struct SpawnOptions {
    std::string executable;  // an absolute path; never looked up, never run through a shell
    std::vector<std::string> args;
    Environment env = Environment::minimal();
    std::vector<InheritedFd> inherited_fds;
};

using LinePredicate = std::function<bool(const std::string&)>;

// A child process with its stdout and stderr read line by line on a thread of
// its own. The destructor ends the child (by its pid) and reaps it.
class Process {
public:
    static host::Result<std::unique_ptr<Process>> spawn(SpawnOptions options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    [[nodiscard]] pid_t pid() const { return pid_; }

    // The first line, of either stream, so far or yet to come, that matches.
    std::optional<std::string> wait_for_line(const LinePredicate& matches, Timeout timeout);
    std::optional<std::string> wait_for_line(std::string_view substring, Timeout timeout);
    // True once both streams are closed: every line the child wrote is in.
    bool wait_for_output_end(Timeout timeout);
    [[nodiscard]] std::vector<OutputLine> lines() const;
    // Every line so far, one per row, for failure messages.
    [[nodiscard]] std::string transcript() const;

    std::optional<ExitStatus> wait_exit(Timeout timeout);
    // SIGTERM, then SIGKILL when the child outlives `grace`; always reaps.
    ExitStatus stop(Timeout grace = 5s);

private:
    Process(pid_t pid, int pidfd, int out_fd, int err_fd, int wake_fd_read, int wake_fd_write);
    void read_output();
    void take_bytes(Stream stream, std::string& pending, const char* data, size_t size);
    void finish_reader();

    pid_t pid_;
    int pidfd_;
    int out_fd_;
    int err_fd_;
    int wake_read_;
    int wake_write_;
    std::optional<ExitStatus> exit_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<OutputLine> lines_;
    bool output_ended_ = false;
    std::thread reader_;
};

}  // namespace e2e

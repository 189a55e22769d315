/*
 * Spawns a child with posix_spawn, with stdin on /dev/null and stdout and stderr on pipes. A
 * reader thread splits both pipes into lines under mutex_ and notifies changed_ after each batch.
 * A third pipe lets the destructor wake that thread even while other processes still hold the
 * output pipes open. Exit is watched through a pidfd and reaped with waitpid, and the result is
 * cached in exit_, so wait_exit() and stop() may be called in any order and more than once. The
 * destructor stops the child first, then ends the reader and closes the descriptors.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace e2e {
namespace {

// Called through syscall(); the result is -1 when the call fails.
int open_pidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

ExitStatus decode_wait_status(int status) {
    if (WIFSIGNALED(status)) return {ExitStatus::Kind::Signaled, WTERMSIG(status)};
    return {ExitStatus::Kind::Exited, WEXITSTATUS(status)};
}

// The pointers point into `strings`, which must outlive the result and not be resized; the
// trailing nullptr ends the array as exec wants.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

host::Error errno_error(const std::string& what, int err) {
    return host::make_error(what + ": " + std::strerror(err));
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::string ExitStatus::describe() const {
    if (kind == Kind::Signaled) return "killed by signal " + std::to_string(value);
    return "exit code " + std::to_string(value);
}

host::Result<std::unique_ptr<Process>> Process::spawn(SpawnOptions options) {
    std::array<int, 2> out{-1, -1};
    std::array<int, 2> err{-1, -1};
    std::array<int, 2> wake{-1, -1};
    // Every end is close-on-exec; only the dup2 copies made in the child's file actions survive
    // exec, since dup2 does not carry the flag.
    if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0 ||
        pipe2(wake.data(), O_CLOEXEC) != 0) {
        // errno is saved before close_fd, whose close() may overwrite it.
        const int e = errno;
        // The ends of the pipe that failed are still -1, which close_fd skips.
        for (int* fd : {&out[0], &out[1], &err[0], &err[1], &wake[0], &wake[1]}) close_fd(*fd);
        return errno_error("pipe", e);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (const auto& fd : options.inherited_fds)
        posix_spawn_file_actions_adddup2(&actions, fd.parent_fd, fd.child_fd);

    std::vector<std::string> argv_strings{options.executable};
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<std::string> env_strings = options.env.entries();
    auto argv = c_strings(argv_strings);
    auto envp = c_strings(env_strings);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, options.executable.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write ends so that the reader sees end of file once the child, and
    // anything it handed them to, have closed theirs.
    close_fd(out[1]);
    close_fd(err[1]);
    if (rc != 0) {
        for (int* fd : {&out[0], &err[0], &wake[0], &wake[1]}) close_fd(*fd);
        // posix_spawn returns the error number instead of setting errno.
        return errno_error("spawn " + options.executable, rc);
    }
    // The child is not reaped until waitpid, so its pid cannot be reused before the pidfd is
    // opened.
    const int pidfd = open_pidfd(pid);
    return std::unique_ptr<Process>(new Process(pid, pidfd, out[0], err[0], wake[0], wake[1]));
}

Process::Process(pid_t pid, int pidfd, int out_fd, int err_fd, int wake_fd_read, int wake_fd_write)
    : pid_(pid), pidfd_(pidfd), out_fd_(out_fd), err_fd_(err_fd), wake_read_(wake_fd_read),
      wake_write_(wake_fd_write) {
    // The thread captures `this`; that is sound only because the object lives behind a unique_ptr
    // and cannot be copied.
    reader_ = std::thread([this] { read_output(); });
}

Process::~Process() {
    stop();
    finish_reader();
    close_fd(pidfd_);
}

// Only the reader thread touches `pending`, which holds the unterminated tail. For example,
// pending "ab" plus data "c\nd" records the line "abc" and leaves "d".
void Process::take_bytes(Stream stream, std::string& pending, const char* data, size_t size) {
    pending.append(data, size);
    std::lock_guard lock(mutex_);
    size_t start = 0;
    for (size_t nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n', start)) {
        lines_.push_back({stream, pending.substr(start, nl - start)});
        start = nl + 1;
    }
    pending.erase(0, start);
    changed_.notify_all();
}

void Process::read_output() {
    std::string pending_out;
    std::string pending_err;
    std::array<pollfd, 3> fds{pollfd{out_fd_, POLLIN, 0}, pollfd{err_fd_, POLLIN, 0},
                              pollfd{wake_read_, POLLIN, 0}};
    std::array<char, 4096> buffer{};
    // Grandchildren (WebKit's helper processes) may hold the pipes open after
    // the child is gone, so the reader also ends when woken.
    bool draining = false;
    // Runs until both output pipes are dropped; the wake pipe alone does not keep the loop going.
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        // Once woken, poll does not wait, so whatever is already buffered is drained and the loop
        // stops at the first poll that finds nothing ready.
        const int ready = poll(fds.data(), fds.size(), draining ? 0 : -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        if (fds[2].revents != 0) {
            draining = true;
            fds[2].fd = -1;
        }
        for (size_t i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            // A read of zero (end of file) or an error drops that stream; poll ignores negative
            // descriptors.
            const ssize_t n = ::read(fds[i].fd, buffer.data(), buffer.size());
            if (n <= 0) {
                fds[i].fd = -1;
                continue;
            }
            take_bytes(i == 0 ? Stream::Out : Stream::Err, i == 0 ? pending_out : pending_err,
                       buffer.data(), static_cast<size_t>(n));
        }
    }
    // A final fragment without a newline still becomes a line when output ends.
    std::lock_guard lock(mutex_);
    if (!pending_out.empty()) lines_.push_back({Stream::Out, pending_out});
    if (!pending_err.empty()) lines_.push_back({Stream::Err, pending_err});
    output_ended_ = true;
    changed_.notify_all();
}

void Process::finish_reader() {
    if (!reader_.joinable()) return;
    const char byte = 0;
    (void)!::write(wake_write_, &byte, 1);
    reader_.join();
    // Descriptors are closed only after the join, so the reader never polls a closed or reused
    // number.
    for (int* fd : {&out_fd_, &err_fd_, &wake_read_, &wake_write_}) close_fd(*fd);
}

std::optional<std::string> Process::wait_for_line(const LinePredicate& matches, Timeout timeout) {
    std::unique_lock lock(mutex_);
    // `checked` persists across wakes, so each line is tested once; lines from before the call
    // count, and the earliest match wins.
    size_t checked = 0;
    std::optional<std::string> found;
    changed_.wait_for(lock, timeout, [&] {
        for (; checked < lines_.size(); ++checked) {
            if (matches(lines_[checked].text)) {
                found = lines_[checked].text;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<std::string> Process::wait_for_line(std::string_view substring, Timeout timeout) {
    return wait_for_line([substring](const std::string& line) { return line.find(substring) != std::string::npos; },
                         timeout);
}

bool Process::wait_for_output_end(Timeout timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return output_ended_; });
}

std::vector<OutputLine> Process::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::string Process::transcript() const {
    std::string out;
    for (const auto& line : lines()) out += (line.stream == Stream::Out ? "out| " : "err| ") + line.text + "\n";
    return out;
}

std::optional<ExitStatus> Process::wait_exit(Timeout timeout) {
    if (exit_) return exit_;
    pollfd fd{pidfd_, POLLIN, 0};
    // The pidfd turns readable when the child exits; poll takes its timeout in milliseconds.
    const int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
    if (ready <= 0) return std::nullopt;
    int status = 0;
    // A failed waitpid leaves exit_ empty, so a later call tries again.
    if (waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    exit_ = decode_wait_status(status);
    return exit_;
}

ExitStatus Process::stop(Timeout grace) {
    if (exit_) return *exit_;
    // A zero wait checks for an earlier exit before any signal is sent.
    if (auto status = wait_exit(0ms)) return *status;
    ::kill(pid_, SIGTERM);
    if (auto status = wait_exit(grace)) return *status;
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    exit_ = decode_wait_status(status);
    return *exit_;
}

}  // namespace e2e

/*
 * Installs a shell script under the home's bin directory. When run, the script appends its own pid
 * to one record file and then execs record_args, which appends its arguments to another.
 * environment() puts that bin first on PATH so the script is found before any other program of
 * that name. pids() reads back the recorded pids.
 */
#include "recording_command.h"

#include <fstream>

#include "tool_paths.h"

namespace e2e {
namespace {

// A word of a POSIX shell script, single-quoted.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

host::Result<RecordingCommand> RecordingCommand::install(const TempHome& home, const std::string& name) {
    const auto bin = home.root() / "bin";
    std::error_code ec;
    std::filesystem::create_directories(bin, ec);
    if (ec) return host::make_error("cannot create " + bin.string() + ": " + ec.message());
    RecordingCommand command(bin, home.root() / (name + "-calls.txt"), home.root() / (name + "-pids.txt"));
    const auto program = bin / name;
    {
        std::ofstream out(program, std::ios::binary | std::ios::trunc);
        // exec keeps the pid, so the recorded pid is the process that the client started.
        out << "#!/bin/sh\necho $$ >> " << shell_quoted(command.pid_file_.record_file().string()) << "\nexec "
            << shell_quoted(paths::record_args()) << " " << shell_quoted(command.record_file().string())
            << " \"$@\"\n";
        out.close();
        if (!out) return host::make_error("cannot write " + program.string());
    }
    // perm_options::replace drops all other bits, leaving the script readable, writable and
    // runnable by its owner only.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace,
                                 ec);
    if (ec) return host::make_error("cannot make " + program.string() + " executable: " + ec.message());
    return command;
}

Environment RecordingCommand::environment() const {
    Environment env;
    env.set("PATH", bin_.string() + ":" + Environment::minimal().variables().at("PATH"));
    return env;
}

std::vector<pid_t> RecordingCommand::pids() const {
    std::vector<pid_t> out;
    // std::stol throws on a line that does not start with a number.
    for (const auto& line : pid_file_.lines()) out.push_back(static_cast<pid_t>(std::stol(line)));
    return out;
}

}  // namespace e2e

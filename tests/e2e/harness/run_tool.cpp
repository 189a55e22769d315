/*
 * Spawns a tool with no inherited descriptors and waits for it to exit, stopping it if the timeout
 * runs out. It then gathers whatever the tool printed. A timeout or a non-zero exit becomes an
 * error that carries that output.
 */
#include "run_tool.h"

#include "process.h"

namespace e2e {

host::Result<std::string> run_tool(const std::string& executable, const std::vector<std::string>& args,
                                   const Environment& env, Timeout timeout) {
    auto spawned = Process::spawn({.executable = executable, .args = args, .env = env, .inherited_fds = {}});
    if (!spawned) return spawned.error();
    Process& tool = **spawned;
    const auto status = tool.wait_exit(timeout);
    // After a timeout, stop() supplies the status so the remaining output can still be drained
    // below.
    const ExitStatus final_status = status ? *status : tool.stop();
    tool.wait_for_output_end(30s);
    std::string output;
    for (const auto& line : tool.lines()) output += line.text + "\n";
    if (!status) return host::make_error(executable + " did not finish in time:\n" + output);
    if (!final_status.exited_with(0))
        return host::make_error(executable + " ended with " + final_status.describe() + ":\n" + output);
    return output;
}

}  // namespace e2e

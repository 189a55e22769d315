#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "environment.h"
#include "host/base/result.h"
#include "record_file.h"
#include "temp_home.h"

namespace e2e {

// A program of the given name in a bin folder of the temporary home that
// records its arguments, one line each, and the pid of each run, for a client
// that looks the name up on PATH ("xdg-open").
class RecordingCommand : public RecordFile {
public:
    static host::Result<RecordingCommand> install(const TempHome& home, const std::string& name);

    // PATH with the bin folder first, to merge into the client's environment.
    [[nodiscard]] Environment environment() const;
    // The pids of its runs so far, in order.
    [[nodiscard]] std::vector<pid_t> pids() const;

private:
    RecordingCommand(std::filesystem::path bin, std::filesystem::path record_file, std::filesystem::path pid_file)
        : RecordFile(std::move(record_file)), bin_(std::move(bin)), pid_file_(std::move(pid_file)) {}
    std::filesystem::path bin_;
    RecordFile pid_file_;
};

}  // namespace e2e

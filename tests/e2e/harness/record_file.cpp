/*
 * Reads a record file written by another process and polls it through wait_until until a matching
 * line or enough lines appear. Each poll rereads the whole file, so lines appended meanwhile are
 * seen. A missing file reads as no lines.
 */
#include "record_file.h"

#include <fstream>

namespace e2e {

std::vector<std::string> RecordFile::lines() const {
    std::vector<std::string> out;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::optional<std::string> RecordFile::wait_for_line(std::string_view substring, Timeout timeout) const {
    std::optional<std::string> found;
    wait_until(
        [&] {
            // The loop does not stop at a match, so the last matching line is returned.
            for (const auto& line : lines())
                if (line.find(substring) != std::string::npos) found = line;
            return found.has_value();
        },
        timeout);
    return found;
}

std::optional<std::vector<std::string>> RecordFile::wait_for_lines(size_t count, Timeout timeout) const {
    std::vector<std::string> seen;
    if (!wait_until(
            [&] {
                seen = lines();
                return seen.size() >= count;
            },
            timeout))
        return std::nullopt;
    return seen;
}

}  // namespace e2e

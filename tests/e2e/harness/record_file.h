#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wait.h"

namespace e2e {

// A file that stand-ins for desktop programs append to, one line per thing
// they were asked to show; it need not exist until the first line comes.
class RecordFile {
public:
    explicit RecordFile(std::filesystem::path path) : path_(std::move(path)) {}

    [[nodiscard]] const std::filesystem::path& record_file() const { return path_; }
    [[nodiscard]] std::vector<std::string> lines() const;
    std::optional<std::string> wait_for_line(std::string_view substring, Timeout timeout) const;
    // Waits until at least `count` lines are recorded; all of them, or none when they do not come.
    std::optional<std::vector<std::string>> wait_for_lines(size_t count, Timeout timeout) const;

private:
    std::filesystem::path path_;
};

}  // namespace e2e

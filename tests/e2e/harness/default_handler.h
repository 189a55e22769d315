#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"
#include "temp_home.h"
#include "wait.h"

namespace e2e {

// "x-scheme-handler/NAME" for each scheme.
std::vector<std::string> scheme_handler_types(const std::vector<std::string>& schemes);

// Makes the recording helper the desktop's default program, in the temporary
// home, for the given MIME types ("x-scheme-handler/https", "inode/directory"):
// a desktop entry under XDG_DATA_HOME/applications and the defaults in
// XDG_CONFIG_HOME/mimeapps.list. GIO's launch of the default handler in a
// child with that home then runs the helper, which writes what it was given.
class RecordingHandler {
public:
    static host::Result<RecordingHandler> install(const TempHome& home, const std::vector<std::string>& mime_types);

    [[nodiscard]] const std::filesystem::path& record_file() const { return record_file_; }
    // One entry per argument the helper was started with, over all its runs.
    [[nodiscard]] std::vector<std::string> lines() const;
    std::optional<std::string> wait_for_line(std::string_view substring, Timeout timeout) const;
    // Waits until at least `count` lines are recorded; all of them, or none when they do not come.
    std::optional<std::vector<std::string>> wait_for_lines(size_t count, Timeout timeout) const;

private:
    explicit RecordingHandler(std::filesystem::path record_file) : record_file_(std::move(record_file)) {}
    std::filesystem::path record_file_;
};

}  // namespace e2e

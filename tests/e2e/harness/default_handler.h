#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"
#include "record_file.h"
#include "temp_home.h"

namespace e2e {

// "x-scheme-handler/NAME" for each scheme.
std::vector<std::string> scheme_handler_types(const std::vector<std::string>& schemes);

// Makes the recording helper the desktop's default program, in the temporary
// home, for the given MIME types ("x-scheme-handler/https", "inode/directory"):
// a desktop entry under XDG_DATA_HOME/applications and the defaults in
// XDG_CONFIG_HOME/mimeapps.list. GIO's launch of the default handler in a
// child with that home then runs the helper, which writes what it was given:
// one line per argument, over all its runs.
class RecordingHandler : public RecordFile {
public:
    static host::Result<RecordingHandler> install(const TempHome& home, const std::vector<std::string>& mime_types);

private:
    explicit RecordingHandler(std::filesystem::path record_file) : RecordFile(std::move(record_file)) {}
};

}  // namespace e2e

#include "shell/download_file_name.h"

#include "shell/path_file_name.h"

namespace kiru {
namespace {

// A NUL byte would end the name early at the system call; path_file_name
// already rules out separators, "." and "..".
bool is_plain_name(const std::filesystem::path& name) {
    return name.native().find('\0') == std::filesystem::path::string_type::npos;
}

}  // namespace

std::filesystem::path download_file_name(const std::optional<std::filesystem::path>& proposed_destination) {
    if (proposed_destination) {
        auto name = path_file_name(*proposed_destination);
        if (name && is_plain_name(*name)) return *name;
    }
    return "download.bin";
}

}  // namespace kiru

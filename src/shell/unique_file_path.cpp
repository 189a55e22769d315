#include "shell/unique_file_path.h"

#include <string>
#include <system_error>

#include "shell/path_file_name.h"

namespace kiru {
namespace {

constexpr int max_counter = 10000;

// The path's own attributes, not its target's: a dangling symbolic link is
// taken, so the file is never written through a link to another place. Any
// failure to read them (absent, access denied) counts as free.
bool is_taken(const std::filesystem::path& candidate) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(candidate, error);
    return !error && std::filesystem::exists(status);
}

struct StemAndSuffix {
    std::string stem;
    std::string suffix;
};

// Split at the last "." byte of the name's native text. Linux names are byte
// strings: keeping the bytes names exactly the file asked for, where a lossy
// decoding would name another, and "." never occurs inside a multi-byte UTF-8
// sequence, so the split cannot cut a character in two.
StemAndSuffix split_name(const std::filesystem::path& file_name) {
    const auto last = path_file_name(file_name);
    if (!last) return {"download", ""};
    const std::string& name = last->native();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::filesystem::path unique_file_path(const std::filesystem::path& folder,
                                       const std::filesystem::path& file_name) {
    auto plain = folder / file_name;
    if (!is_taken(plain)) return plain;
    const auto [stem, suffix] = split_name(file_name);
    for (int n = 1; n <= max_counter; ++n) {
        auto candidate = folder / (stem + " (" + std::to_string(n) + ")" + suffix);
        if (!is_taken(candidate)) return candidate;
    }
    return plain;
}

}  // namespace kiru

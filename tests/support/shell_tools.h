#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// What the fixtures need to drive the openssl, osslsigncode, makensis and
// faketime tools.
namespace test_support {

// Runs a shell command with its output discarded; throws when it fails.
inline void run_quietly(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The prefix that runs a command with its clock at `time`, as faketime reads
// it; none for the real clock.
inline std::string at_time(const std::string& time) { return time.empty() ? "" : "faketime '" + time + "' "; }

inline void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace test_support

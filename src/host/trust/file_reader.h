#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace host::trust {

// Random-access reads of one open file, each checked against the size taken
// from the same descriptor, so that offsets found in the file can never reach
// past its end and a file swapped under the path is never mixed in.
class FileReader {
public:
    [[nodiscard]] static Result<FileReader> open(const std::filesystem::path& file);

    FileReader(FileReader&& other) noexcept;
    FileReader& operator=(FileReader&&) = delete;
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    [[nodiscard]] std::uint64_t size() const { return size_; }

    // Exactly `length` bytes at `offset`; an error when they are not all there.
    [[nodiscard]] Result<std::vector<unsigned char>> read(std::uint64_t offset, std::uint64_t length);

    // Hands the bytes of [begin, end) to `sink` in blocks of at most 64 KiB.
    [[nodiscard]] Result<void> stream(std::uint64_t begin, std::uint64_t end,
                                      const std::function<void(std::string_view)>& sink);

private:
    FileReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {}

    // Fills `out` from `offset`; false on a read error or an early end.
    bool read_fully(std::uint64_t offset, unsigned char* out, std::size_t length);

    int fd_;
    std::uint64_t size_;
};

}  // namespace host::trust

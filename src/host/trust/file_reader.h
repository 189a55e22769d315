#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace host::trust {

// Random-access reads of one file, each checked against its size, so that
// offsets taken from the file itself can never reach past its end.
class FileReader {
public:
    [[nodiscard]] static Result<FileReader> open(const std::filesystem::path& file);

    [[nodiscard]] std::uint64_t size() const { return size_; }

    // Exactly `length` bytes at `offset`; an error when they are not all there.
    [[nodiscard]] Result<std::vector<unsigned char>> read(std::uint64_t offset, std::uint64_t length);

    // Hands the bytes of [begin, end) to `sink` in blocks of at most 64 KiB.
    [[nodiscard]] Result<void> stream(std::uint64_t begin, std::uint64_t end,
                                      const std::function<void(std::string_view)>& sink);

private:
    FileReader(std::ifstream in, std::uint64_t size) : in_(std::move(in)), size_(size) {}

    std::ifstream in_;
    std::uint64_t size_;
};

}  // namespace host::trust

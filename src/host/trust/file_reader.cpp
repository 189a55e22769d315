#include "host/trust/file_reader.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "host/trust/trust_texts.h"

namespace host::trust {

Result<FileReader> FileReader::open(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) return make_error(text::kFileNotFound);
    if (!std::filesystem::is_regular_file(status)) return make_error(text::kNotExecutable);
    const std::uint64_t size = std::filesystem::file_size(file, error);
    std::ifstream in(file, std::ios::binary);
    if (error || !in) return make_error(text::kFileUnreadable);
    return FileReader(std::move(in), size);
}

Result<std::vector<unsigned char>> FileReader::read(std::uint64_t offset, std::uint64_t length) {
    if (offset > size_ || length > size_ - offset) return make_error(text::kNotExecutable);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
    if (!in_) return make_error(text::kFileUnreadable);
    return bytes;
}

Result<void> FileReader::stream(std::uint64_t begin, std::uint64_t end,
                                const std::function<void(std::string_view)>& sink) {
    if (begin > end || end > size_) return make_error(text::kNotExecutable);
    std::array<char, 65'536> block;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(begin));
    for (std::uint64_t at = begin; at < end;) {
        const std::uint64_t take = std::min<std::uint64_t>(block.size(), end - at);
        in_.read(block.data(), static_cast<std::streamsize>(take));
        if (!in_) return make_error(text::kFileUnreadable);
        sink(std::string_view(block.data(), static_cast<std::size_t>(take)));
        at += take;
    }
    return {};
}

}  // namespace host::trust

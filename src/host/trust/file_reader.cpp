/*
 * Opens one file, records its size from the descriptor, and serves bounded reads. read copies an
 * exact range into a vector and stream feeds a range to a callback in blocks. Both go through
 * read_fully, which retries interrupted and short preads. Every range is checked against the
 * recorded size before anything is read.
 */
#include "host/trust/file_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/trust/trust_texts.h"

namespace host::trust {

Result<FileReader> FileReader::open(const std::filesystem::path& file) {
    // Non-blocking, so that a FIFO planted under the name cannot hold the
    // open; it has no effect on the reads of a regular file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return make_error(errno == ENOENT || errno == ENOTDIR ? text::kFileNotFound : text::kFileUnreadable);
    // Built before the checks so that its destructor closes the descriptor on each error return
    // below.
    FileReader reader(fd, 0);
    struct stat status {};
    if (::fstat(fd, &status) != 0) return make_error(text::kFileUnreadable);
    if (!S_ISREG(status.st_mode)) return make_error(text::kNotExecutable);
    reader.size_ = static_cast<std::uint64_t>(status.st_size);
    return reader;
}

// The source is left holding -1 so that only one destructor closes the descriptor.
FileReader::FileReader(FileReader&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

FileReader::~FileReader() {
    if (fd_ >= 0) ::close(fd_);
}

bool FileReader::read_fully(std::uint64_t offset, unsigned char* out, std::size_t length) {
    while (length > 0) {
        const ssize_t got = ::pread(fd_, out, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A zero return is an end of file before length bytes, so it fails like an error instead
        // of looping forever.
        if (got <= 0) return false;
        out += got;
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

Result<std::vector<unsigned char>> FileReader::read(std::uint64_t offset, std::uint64_t length) {
    // Written as length > size_ - offset so that no sum can overflow; offset <= size_ is checked
    // first.
    if (offset > size_ || length > size_ - offset) return make_error(text::kNotExecutable);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    if (!read_fully(offset, bytes.data(), bytes.size())) return make_error(text::kFileUnreadable);
    return bytes;
}

Result<void> FileReader::stream(std::uint64_t begin, std::uint64_t end,
                                const std::function<void(std::string_view)>& sink) {
    if (begin > end || end > size_) return make_error(text::kNotExecutable);
    std::array<unsigned char, 65'536> block;
    for (std::uint64_t at = begin; at < end;) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
        if (!read_fully(at, block.data(), take)) return make_error(text::kFileUnreadable);
        sink(std::string_view(reinterpret_cast<const char*>(block.data()), take));
        at += take;
    }
    return {};
}

}  // namespace host::trust

/*
 * create loops: it asks unique_file_path for a free name and opens it in exclusive mode. If
 * another writer takes the name in between, EEXIST sends it around again. The same candidate twice
 * means the numbered names ran out, and the plain name is then overwritten only if it is a regular
 * file. write loops until every byte is written, and close reports fclose's failure.
 */
#include "update/installer_file.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "shell/unique_file_path.h"

namespace kiru {
namespace {

// Turns an errno value into the system's message text.
host::Error system_error_text(int error) { return host::make_error(std::generic_category().message(error)); }

}  // namespace

host::Result<InstallerFile> InstallerFile::create(const std::filesystem::path& folder,
                                                  const std::filesystem::path& name) {
    std::filesystem::path taken;
    while (true) {
        std::filesystem::path candidate = unique_file_path(folder, name);
        // The same candidate twice means every numbered name is taken; then
        // the plain name is overwritten, but never through a link.
        const bool overwrite = candidate == taken;
        std::error_code ignored;
        // symlink_status does not follow links, so a link or directory at the plain name makes
        // create fail with EEXIST's text instead of writing through it.
        if (overwrite && !std::filesystem::is_regular_file(std::filesystem::symlink_status(candidate, ignored))) {
            return system_error_text(EEXIST);
        }
        errno = 0;
        // "x" makes fopen fail with EEXIST when anything already exists at the path, including a
        // link.
        std::FILE* file = std::fopen(candidate.c_str(), overwrite ? "wb" : "wbx");
        if (file != nullptr) {
            // Chunks are large; a stream buffer would only copy them once more.
            std::setvbuf(file, nullptr, _IONBF, 0);
            return InstallerFile(std::move(candidate), file);
        }
        // Any other failure, such as a missing folder or denied access, ends the loop.
        if (errno != EEXIST) return system_error_text(errno);
        taken = std::move(candidate);
    }
}

host::Result<void> InstallerFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        errno = 0;
        const std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
        // After a short write, only the unwritten rest is tried again.
        bytes.remove_prefix(written);
        if (bytes.empty()) break;
        if (errno == EINTR) {
            // The stream's error flag is cleared so the next fwrite can proceed after an
            // interruption.
            std::clearerr(file_.get());
            continue;
        }
        if (errno != 0) return system_error_text(errno);
        // No errno and no progress would loop forever, so it fails instead.
        if (written == 0) return host::make_error("failed to write whole buffer");
    }
    return {};
}

host::Result<void> InstallerFile::close() {
    // A second close finds no handle and succeeds.
    if (!file_) return {};
    errno = 0;
    // release comes first, so the Closer never closes the same handle again, even when fclose
    // fails.
    const int closed = std::fclose(file_.release());
    if (closed != 0) return errno != 0 ? system_error_text(errno) : host::make_error("failed to write whole buffer");
    return {};
}

}  // namespace kiru

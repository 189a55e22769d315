#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "host/base/result.h"

namespace kiru {

// The installer being written: created under a name that no other file in
// the folder has, so that two downloads at the same time never share a file.
class InstallerFile {
public:
    // Takes the name that `unique_file_path` gives; when another writer takes
    // it first, the next free one. Only when every numbered name is taken is
    // the plain name overwritten. The error is the file system's text.
    [[nodiscard]] static host::Result<InstallerFile> create(const std::filesystem::path& folder,
                                                            const std::filesystem::path& name);

    [[nodiscard]] host::Result<void> write(std::string_view bytes);

    // An error when the data could not all be put on disk.
    [[nodiscard]] host::Result<void> close();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    InstallerFile(std::filesystem::path path, std::FILE* file) : path_(std::move(path)), file_(file) {}

    std::filesystem::path path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace kiru

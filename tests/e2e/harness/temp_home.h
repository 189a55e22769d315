#pragma once

#include <filesystem>
#include <memory>

#include "environment.h"
#include "host/base/result.h"

namespace e2e {

// A fresh HOME with its own XDG folders, removed with everything in it when
// the object goes. Nothing a test child writes lands in the real home.
class TempHome {
public:
    static host::Result<std::unique_ptr<TempHome>> create();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    [[nodiscard]] std::filesystem::path data_home() const { return root_ / ".local/share"; }
    [[nodiscard]] std::filesystem::path config_home() const { return root_ / ".config"; }
    [[nodiscard]] std::filesystem::path cache_home() const { return root_ / ".cache"; }
    [[nodiscard]] std::filesystem::path runtime_dir() const { return root_ / "run"; }

    // HOME, the XDG folders, and what GTK and WebKit need under Xvfb.
    [[nodiscard]] Environment environment() const;

private:
    explicit TempHome(std::filesystem::path root) : root_(std::move(root)) {}
    std::filesystem::path root_;
};

}  // namespace e2e

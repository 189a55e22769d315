#pragma once

#include <atomic>
#include <string>

namespace demo {

// What the site's version interface answers; switched at run time by the
// demo's toggle endpoint.
class VersionApi {
public:
    explicit VersionApi(bool force_update) : force_update_(force_update) {}

    void set_force_update(bool on) { force_update_ = on; }
    [[nodiscard]] bool force_update() const { return force_update_; }

    // The JSON envelope; a forced update names the installer at `installer_url`.
    [[nodiscard]] std::string reply(const std::string& installer_url) const;

private:
    std::atomic<bool> force_update_;
};

}  // namespace demo

#include "temp_home.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace e2e {

host::Result<std::unique_ptr<TempHome>> TempHome::create() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kiru-e2e-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return host::make_error("mkdtemp failed for " + pattern);
    std::unique_ptr<TempHome> home(new TempHome(pattern));
    std::error_code ec;
    for (const auto& dir : {home->data_home(), home->config_home(), home->cache_home(), home->runtime_dir()}) {
        std::filesystem::create_directories(dir, ec);
        if (ec) return host::make_error("cannot create " + dir.string() + ": " + ec.message());
    }
    // GLib and D-Bus refuse a runtime folder that others may enter.
    std::filesystem::permissions(home->runtime_dir(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    if (ec) return host::make_error("cannot restrict " + home->runtime_dir().string() + ": " + ec.message());
    return home;
}

TempHome::~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

Environment TempHome::environment() const {
    Environment env;
    env.set("HOME", root_.string())
        .set("XDG_DATA_HOME", data_home().string())
        .set("XDG_CONFIG_HOME", config_home().string())
        .set("XDG_CACHE_HOME", cache_home().string())
        .set("XDG_RUNTIME_DIR", runtime_dir().string())
        .set("GDK_BACKEND", "x11")
        // Keeps GIO from loading the desktop's settings backends and from
        // asking a portal for what the test's own mimeapps.list says.
        .set("GSETTINGS_BACKEND", "memory")
        .set("GTK_USE_PORTAL", "0")
        .set("NO_AT_BRIDGE", "1");
    return env;
}

}  // namespace e2e

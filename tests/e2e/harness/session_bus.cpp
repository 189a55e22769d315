/*
 * Starts dbus-daemon on a socket under the home's runtime folder and keeps the address it prints.
 * environment() hands that address to children as DBUS_SESSION_BUS_ADDRESS.
 */
#include "session_bus.h"

#include "tool_paths.h"

namespace e2e {

host::Result<std::unique_ptr<SessionBus>> SessionBus::start(const TempHome& home) {
    auto daemon = Process::spawn({
        .executable = paths::dbus_daemon(),
        .args = {"--session", "--nofork", "--nosyslog", "--print-address",
                 "--address=unix:path=" + (home.runtime_dir() / "bus").string()},
        .env = Environment::minimal().merge(home.environment()),
        .inherited_fds = {},
    });
    if (!daemon) return daemon.error();
    // The bus owns the daemon before the address wait, so the daemon's Process is released with
    // the bus on every later return.
    std::unique_ptr<SessionBus> bus(new SessionBus());
    bus->daemon_ = std::move(*daemon);
    // --print-address makes the daemon print its address as a line; the first line starting with
    // "unix:" within 30 seconds is taken.
    auto address = bus->daemon_->wait_for_line([](const std::string& line) { return line.starts_with("unix:"); }, 30s);
    if (!address) return host::make_error("dbus-daemon printed no address:\n" + bus->daemon_->transcript());
    bus->address_ = *address;
    return bus;
}

Environment SessionBus::environment() const {
    Environment env;
    env.set("DBUS_SESSION_BUS_ADDRESS", address_);
    return env;
}

}  // namespace e2e

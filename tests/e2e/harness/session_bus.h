#pragma once

#include <memory>
#include <string>

#include "environment.h"
#include "host/base/result.h"
#include "process.h"

namespace e2e {

// A private session D-Bus of the test's own, stopped by its pid when the object goes.
class SessionBus {
public:
    // `env` should carry the temporary HOME and runtime folder.
    static host::Result<std::unique_ptr<SessionBus>> start(const Environment& env);

    [[nodiscard]] const std::string& address() const { return address_; }
    // DBUS_SESSION_BUS_ADDRESS for children.
    [[nodiscard]] Environment environment() const;

private:
    SessionBus() = default;
    std::unique_ptr<Process> daemon_;
    std::string address_;
};

}  // namespace e2e

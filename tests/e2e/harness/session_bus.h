#pragma once

#include <memory>
#include <string>

#include "environment.h"
#include "host/base/result.h"
#include "process.h"
#include "temp_home.h"

namespace e2e {

// A private session D-Bus of the test's own, stopped by its pid when the object goes.
class SessionBus {
public:
    // The socket lives in the home's runtime folder: a path, not an abstract
    // name, so children in a network namespace of their own reach it too.
    static host::Result<std::unique_ptr<SessionBus>> start(const TempHome& home);

    [[nodiscard]] const std::string& address() const { return address_; }
    // DBUS_SESSION_BUS_ADDRESS for children.
    [[nodiscard]] Environment environment() const;

private:
    SessionBus() = default;
    std::unique_ptr<Process> daemon_;
    std::string address_;
};

}  // namespace e2e

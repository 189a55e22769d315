#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "default_handler.h"
#include "environment.h"
#include "host/base/result.h"
#include "loopback_server.h"
#include "process.h"
#include "session_bus.h"
#include "temp_home.h"
#include "x_server.h"
#include "x_windows.h"

namespace e2e {

enum class Network {
    // The machine's loopback, where the test's servers are.
    Loopback,
    // A network namespace of its own with nothing in it, for runs whose site
    // address is no server of the test's (the built-in site): no request leaves.
    None,
};

struct ClientLaunch {
    std::optional<std::string> client_base_url;  // none: CLIENT_BASE_URL unset
    Network network = Network::Loopback;
    Environment extra_env;
};

struct ClientSessionOptions {
    WindowManager window_manager = WindowManager::Openbox;
    // MIME types for which the recording handler becomes the desktop's default.
    std::vector<std::string> default_handler_types = scheme_handler_types({"http", "https", "mailto"});
};

// Everything one run of the real client needs: a temporary home, a private X
// server with a window manager, a session bus, the recording default handler
// and a loopback site. Routes go on site() before launch(); the client is
// ended by its pid when the session goes.
class ClientSession {
public:
    static host::Result<std::unique_ptr<ClientSession>> start(ClientSessionOptions options = {});

    [[nodiscard]] TempHome& home() { return *home_; }
    [[nodiscard]] XServer& x() { return *x_; }
    [[nodiscard]] const SessionBus& bus() const { return *bus_; }
    [[nodiscard]] LoopbackServer& site() { return *site_; }
    [[nodiscard]] const RecordingHandler& default_handler() const { return *handler_; }
    // The session's home, X server and session bus, for the client and for tools that look at it.
    [[nodiscard]] Environment desktop_environment() const;

    host::Result<void> launch(const ClientLaunch& launch);
    // The running client; launch() first.
    [[nodiscard]] Process& client() { return *client_; }
    std::optional<WindowId> wait_for_main_window(Timeout timeout);

private:
    ClientSession() = default;
    // Declared in the order they start; the client goes first, the home last.
    std::unique_ptr<TempHome> home_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<SessionBus> bus_;
    std::optional<RecordingHandler> handler_;
    std::unique_ptr<LoopbackServer> site_;
    std::unique_ptr<Process> client_;
};

}  // namespace e2e

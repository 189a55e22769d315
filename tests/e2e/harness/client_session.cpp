/*
 * Starts each part of a client run in turn: a temporary home, an X server at 1920x1080x24 under
 * that home's environment, a session bus, the recording default handler and a site on 127.0.0.1.
 * If any step fails, start returns that step's error. launch then runs the client with the merged
 * desktop environment, either on the loopback or inside an empty network namespace through
 * unshare. Every accessor and wait_for_main_window expects start to have succeeded, and
 * wait_for_main_window also needs a successful launch.
 */
#include "client_session.h"

#include <unistd.h>

#include "tool_paths.h"

namespace e2e {

host::Result<std::unique_ptr<ClientSession>> ClientSession::start(ClientSessionOptions options) {
    // The constructor is private, so std::make_unique cannot reach it and the session is built
    // with new here.
    std::unique_ptr<ClientSession> session(new ClientSession());
    auto home = TempHome::create();
    // An early return drops the half-built session, and with it whatever parts have already
    // started.
    if (!home) return home.error();
    session->home_ = std::move(*home);
    auto x = XServer::start({.screen = "1920x1080x24", .window_manager = options.window_manager,
                             .env = Environment::minimal().merge(session->home_->environment())});
    if (!x) return x.error();
    session->x_ = std::move(*x);
    auto bus = SessionBus::start(*session->home_);
    if (!bus) return bus.error();
    session->bus_ = std::move(*bus);
    auto handler = RecordingHandler::install(*session->home_, options.default_handler_types);
    if (!handler) return handler.error();
    session->handler_ = std::move(*handler);
    auto site = LoopbackServer::start("127.0.0.1");
    if (!site) return site.error();
    session->site_ = std::move(*site);
    return session;
}

Environment ClientSession::desktop_environment() const {
    Environment env = Environment::minimal();
    // Later merges win on a shared name: the bus's variables override the X server's, which
    // override the home's, which override the minimal set.
    env.merge(home_->environment()).merge(x_->environment()).merge(bus_->environment());
    return env;
}

host::Result<void> ClientSession::launch(const ClientLaunch& launch) {
    Environment env = desktop_environment();
    // The launch's extra variables override the desktop ones, and CLIENT_BASE_URL is set after
    // them, so it wins even over an extra_env entry of that name.
    env.merge(launch.extra_env);
    if (launch.client_base_url) env.set("CLIENT_BASE_URL", *launch.client_base_url);

    SpawnOptions spawn{.executable = paths::kiru_client(), .args = {}, .env = env, .inherited_fds = {}};
    if (launch.network == Network::None) {
        // unshare execs the client in place, so the pid stays the client's.
        spawn.args = {"--net", "--", spawn.executable};
        // Without root a user namespace is what allows the network namespace.
        if (geteuid() != 0) spawn.args.insert(spawn.args.begin(), "--map-root-user");
        spawn.executable = paths::unshare();
    }
    auto client = Process::spawn(std::move(spawn));
    if (!client) return client.error();
    client_ = std::move(*client);
    return {};
}

// Needs a launched client, since client_ is only set by a successful launch.
std::optional<WindowId> ClientSession::wait_for_main_window(Timeout timeout) {
    return wait_for_window_of_process(x_->display(), client_->pid(), timeout);
}

}  // namespace e2e

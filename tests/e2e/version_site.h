#pragma once

// A loopback site for runs of the real client whose start-up version check
// the test answers: the version interface with a chosen reply, pages that
// call the client's commands and report, and steps on which a page waits
// until the test (or the site) releases them, and requests it holds open.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "client_session.h"
#include "loopback_server.h"
#include "process.h"

namespace e2e {

inline constexpr const char* kVersionPath = "/api/client/version";

struct VersionReply {
    int status = 200;
    std::string body;
};

// GET /__step?name=N answers once N is released. Every waiting request is
// let go when the object goes, so no server thread outlives the test.
class PageSteps {
public:
    explicit PageSteps(LoopbackServer& site);
    ~PageSteps();
    PageSteps(const PageSteps&) = delete;
    PageSteps& operator=(const PageSteps&) = delete;

    void release(const std::string& name);
    // release(name) for later, as long as the server may call it.
    [[nodiscard]] std::function<void()> releaser(const std::string& name) const;
    // For the site's own handlers: waits for the step; false when the steps
    // were torn down first.
    [[nodiscard]] std::function<bool()> waiter(const std::string& name) const;

    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::set<std::string> released;
        bool torn_down = false;
    };

private:
    static void release(State& state, const std::string& name);
    std::shared_ptr<State> state_;
};

// A session for one run of the client, with steps on its site. The steps go
// before the session, letting go of any handler still waiting.
struct SiteRun {
    std::unique_ptr<ClientSession> session;
    std::unique_ptr<PageSteps> steps;
};

// Expects success; an empty session otherwise.
SiteRun start_site_run();
// Launches the client on the loopback site at `base_url`; expects success.
bool launch_client(SiteRun& run, const std::string& base_url, Environment extra_env = {});

// Serves `reply` at the version path and releases the step "version-answered"
// once its last byte has gone out. With `held_until`, the reply waits for that step.
void serve_version_reply(LoopbackServer& site, PageSteps& steps, VersionReply reply,
                         const std::string& held_until = {});

// Holds every request for `path` open until the steps are torn down; the
// step `arrived` is released as each one comes in. The flag turns true only
// once a request has been let go.
std::shared_ptr<const std::atomic<bool>> serve_held_request(LoopbackServer& site, PageSteps& steps,
                                                            const std::string& path, const std::string& arrived);

// A UTF-8 page on the site whose script has kiruReport(value), kiruStep(name)
// (a promise that settles when the step is released) and kiruCall(command, args)
// (a promise of {ok: value} or {err: text}, never a rejection), then `script`.
std::string command_page(const LoopbackServer& site, const std::string& body, const std::string& script);

// The client's own diagnostic lines on standard error so far, those starting with "[kiru] ".
std::vector<std::string> kiru_lines(const Process& client);

}  // namespace e2e

/*
 * Runs a loopback test site on which a page's fetch of /__step blocks on a named step until the
 * test or another handler releases it, and serves the version reply and requests that are held
 * open. PageSteps keeps one State (mutex, condition variable, set of released names, torn_down
 * flag) that every handler and every releaser or waiter captures by shared_ptr, so a handler still
 * waiting after PageSteps is gone works on live memory. A wait ends on release, on teardown or
 * after kStepLimit, and only a release counts as success. Call start_site_run first, then
 * launch_client; command_page and kiru_lines build pages and read the client's output.
 */
#include "version_site.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace e2e {
namespace {

// Long enough for any slow start of the client, short enough that a test
// that forgot a step still ends.
constexpr auto kStepLimit = 120s;

// Returns true only if the name is released; a teardown or timeout ends the wait with false. The
// set only grows, so a name released before the request came answers at once.
bool wait_for_step(PageSteps::State& state, const std::string& name) {
    std::unique_lock lock(state.mutex);
    state.changed.wait_for(lock, kStepLimit, [&] { return state.torn_down || state.released.contains(name); });
    return state.released.contains(name);
}

}  // namespace

PageSteps::PageSteps(LoopbackServer& site) : state_(std::make_shared<State>()) {
    // A release gives 204; a teardown or timeout gives 503.
    site.get("/__step", [state = state_](const httplib::Request& req, httplib::Response& res) {
        const bool released = wait_for_step(*state, req.get_param_value("name"));
        res.status = released ? 204 : 503;
    });
}

PageSteps::~PageSteps() {
    std::lock_guard lock(state_->mutex);
    // Set under the mutex before notify_all, so every handler still waiting sees it and returns
    // instead of sleeping out the limit.
    state_->torn_down = true;
    state_->changed.notify_all();
}

void PageSteps::release(State& state, const std::string& name) {
    std::lock_guard lock(state.mutex);
    // Releasing a name twice keeps one entry; notify_all wakes every waiter and each one rechecks
    // its own name.
    state.released.insert(name);
    state.changed.notify_all();
}

void PageSteps::release(const std::string& name) { release(*state_, name); }

std::function<void()> PageSteps::releaser(const std::string& name) const {
    // Owns a share of the state, so the server may call this after PageSteps is gone.
    return [state = state_, name] { release(*state, name); };
}

std::function<bool()> PageSteps::waiter(const std::string& name) const {
    return [state = state_, name] { return wait_for_step(*state, name); };
}

SiteRun start_site_run() {
    SiteRun run;
    auto session = ClientSession::start();
    EXPECT_TRUE(session.ok()) << session.error().message;
    // The EXPECT has already recorded the failure; the returned run has no session or steps, so
    // callers must check run.session.
    if (!session) return run;
    run.session = std::move(*session);
    // SiteRun declares steps after session, so steps are destroyed first and let go of waiting
    // handlers before the session goes.
    run.steps = std::make_unique<PageSteps>(run.session->site());
    return run;
}

bool launch_client(SiteRun& run, const std::string& base_url, Environment extra_env) {
    // Requires a run whose session started, as run.session is used unchecked.
    const auto launched = run.session->launch({.client_base_url = base_url, .network = Network::Loopback,
                                               .extra_env = std::move(extra_env)});
    EXPECT_TRUE(launched.ok()) << launched.error().message;
    return launched.ok();
}

void serve_version_reply(LoopbackServer& site, PageSteps& steps, VersionReply reply,
                         const std::string& held_until) {
    // An empty step name gives an empty function, which the handler tests, so the reply goes out
    // at once.
    const auto held = held_until.empty() ? std::function<bool()>() : steps.waiter(held_until);
    site.get(kVersionPath, [held, answered = steps.releaser("version-answered"), reply](const httplib::Request&,
                                                                                         httplib::Response& res) {
        // The wait's result is ignored: after a teardown or timeout the reply is still sent.
        if (held) (void)held();
        res.status = reply.status;
        if (reply.body.empty()) {
            // No body to wait for: the head goes out as this returns, long
            // before a page can act on the step.
            answered();
            return;
        }
        // The provider may run after the handler returns, so it reads from a copy it shares; each
        // call writes `length` bytes starting at `offset`.
        const auto body = std::make_shared<std::string>(reply.body);
        res.set_content_provider(
            body->size(), "application/json",
            [body](size_t offset, size_t length, httplib::DataSink& sink) {
                return sink.write(body->data() + offset, length);
            },
            // Runs when the response has been written out.
            [answered](bool) { answered(); });
    });
}

std::shared_ptr<const std::atomic<bool>> serve_held_request(LoopbackServer& site, PageSteps& steps,
                                                            const std::string& path, const std::string& arrived) {
    auto let_go = std::make_shared<std::atomic<bool>>(false);
    // No one releases the step that it waits for.
    site.get(path, [let_go, arrived_now = steps.releaser(arrived), held = steps.waiter(path + " held")](
                       const httplib::Request&, httplib::Response& res) {
        // The arrival step is released before the wait, so a page waiting on `arrived` learns that
        // the request is in and still held; the wait ends only at teardown or after kStepLimit,
        // and only then does the flag turn true and 503 go out.
        arrived_now();
        (void)held();
        *let_go = true;
        res.status = 503;
    });
    return let_go;
}

std::string command_page(const LoopbackServer& site, const std::string& body, const std::string& script) {
    // fetch resolves on any HTTP status, so kiruStep settles on 204 and on 503 alike; kiruCall
    // turns an undefined result into null and any rejection into its message text.
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>command page</title></head><body>" + body +
           "<script>" + site.report_script() +
           "window.kiruStep = function (name) {\n"
           "  return fetch('/__step?name=' + encodeURIComponent(name));\n"
           "};\n"
           "window.kiruCall = function (command, args) {\n"
           "  return window.__HOST__.core.invoke(command, args || {}).then(\n"
           "    function (value) { return {ok: value === undefined ? null : value}; },\n"
           "    function (error) { return {err: String(error && error.message !== undefined ? error.message : error)}; });\n"
           "};\n" +
           script + "</script></body></html>";
}

std::vector<std::string> kiru_lines(const Process& client) {
    std::vector<std::string> out;
    for (const auto& line : client.lines())
        if (line.stream == Stream::Err && line.text.starts_with("[kiru] ")) out.push_back(line.text);
    return out;
}

}  // namespace e2e

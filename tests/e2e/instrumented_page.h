#pragma once

// Test pages for the real client that see what its page scripts do: every
// bridge call (with its reply once it comes) and every console warning.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client_session.h"

namespace e2e {

// Runs in the page after the client's own document-start scripts. Each call
// of __HOST__.core.invoke lands in window.kiruCalls before it is passed on;
// kiruSettled() resolves once every call so far has its reply.
inline std::string instrument_script() {
    return R"js(
window.kiruCalls = [];
window.kiruWarnings = [];
(function () {
  var core = window.__HOST__.core;
  var invoke = core.invoke;
  var replies = [];
  core.invoke = function (cmd, args) {
    var call = { cmd: cmd, args: args === undefined ? null : args };
    window.kiruCalls.push(call);
    var reply = invoke.apply(core, arguments);
    replies.push(reply.then(
      function (value) { call.ok = true; call.value = value === undefined ? null : value; },
      function (error) { call.ok = false; call.value = error; }));
    return reply;
  };
  window.kiruSettled = function () { return Promise.all(replies); };
  var warn = console.warn;
  console.warn = function () {
    window.kiruWarnings.push(Array.prototype.map.call(arguments, String));
    return warn.apply(console, arguments);
  };
})();
)js";
}

// A page with the report script, the instrument and then the test's own script.
inline std::string instrumented_page(const LoopbackServer& site, const std::string& body, const std::string& script) {
    return "<!doctype html>\n<html><head><meta charset=\"utf-8\"><style>body { margin: 0; }</style></head><body>\n" +
           body + "\n<script>\n" + site.report_script() + instrument_script() + script + "\n</script>\n</body></html>\n";
}

// A session whose recording handler is the default for `schemes`, with the
// client launched on `path` of its site; routes go on before the call.
struct InstrumentedRun {
    std::unique_ptr<ClientSession> session;

    static InstrumentedRun start(const std::vector<std::string>& schemes) {
        auto started = ClientSession::start({.default_handler_types = scheme_handler_types(schemes)});
        EXPECT_TRUE(started.ok()) << started.error().message;
        return {started.ok() ? std::move(*started) : nullptr};
    }

    [[nodiscard]] LoopbackServer& site() const { return session->site(); }

    ::testing::AssertionResult launch(const std::string& path, Environment extra_env = {}) const {
        auto launched = session->launch(
            {.client_base_url = site().url(path), .network = Network::Loopback, .extra_env = std::move(extra_env)});
        if (!launched) return ::testing::AssertionFailure() << launched.error().message;
        return ::testing::AssertionSuccess();
    }

    // The first report that has `key`; a failure names the client's output.
    // The first report of a run comes only once the client has started,
    // which takes long on a busy machine.
    std::optional<nlohmann::json> wait_for_report(const std::string& key, Timeout timeout = 60s) const {
        auto report = site().wait_for_report([&](const nlohmann::json& r) { return r.contains(key); }, timeout);
        EXPECT_TRUE(report.has_value()) << "no report with " << key << "; client output:\n"
                                        << session->client().transcript();
        return report;
    }
};

}  // namespace e2e

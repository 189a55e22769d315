// The replies that an admitted page gets from the command dispatcher and the
// framework's own command groups, in the real client's main window.
#include <gtest/gtest.h>

#include <algorithm>

#include "command_calls.h"

namespace e2e {
namespace {

using nlohmann::json;

// Bounds the wait for the page's single report, which comes only after the page has made all of
// its calls.
constexpr Timeout kReportTimeout = 60s;

// Each test gets a fresh session from SetUp, with a new home, X server, bus, handler and site; the
// client itself starts only in run_page.
class CommandDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = ClientSession::start();
        // A fatal failure in SetUp stops gtest from running the test body.
        ASSERT_TRUE(started.ok()) << started.error().message;
        session = std::move(*started);
        // The version route is set before any launch, because routes must be on the site before
        // the client starts.
        serve_no_update(session->site());
    }

    // Serves `script` at /calls, runs the client on it and returns its first report.
    json run_page(const std::string& script) {
        // The route goes on the site before the launch, as the session requires.
        session->site().page("/calls", script_page(session->site(), script));
        auto launched = session->launch(launch_on(session->site().url("/calls")));
        EXPECT_TRUE(launched.ok()) << launched.error().message;
        // Returning here avoids both the wait and client(), which needs a launched client; the
        // caller then compares against a null reply and fails.
        if (!launched) return {};
        // The predicate accepts any report, so the first report the page sends is the one
        // returned.
        auto report = session->site().wait_for_report([](const json&) { return true; }, kReportTimeout);
        EXPECT_TRUE(report.has_value()) << session->client().transcript();
        // On timeout the result is a null json, which makes the caller's comparison fail.
        return report.value_or(json());
    }

    std::unique_ptr<ClientSession> session;
};

TEST_F(CommandDispatchTest, EachCommandAnswersTheAdmittedPageWithItsExactReply) {
    const std::string missing_url = "command open_external_url missing required key url";
    // Each case pairs a command and its arguments with the expected success flag and reply value.
    // The cases run in this order within one page.
    const std::vector<CallCase> cases{
        {"print_page", json::object(), false, "use_js_print"},
        {"open_external_url", {{"url", "  https://a.example/x  "}}, true, nullptr},
        {"open_external_url", {{"url", "HTTPS://A.EXAMPLE/"}}, true, nullptr},
        // Unicode white space, which the URL parser alone would not strip.
        {"open_external_url", {{"url", "\u3000https://a.example/ideographic\u3000"}}, true, nullptr},
        {"open_external_url", {{"url", "mailto:a@b.example"}}, false, "unsupported url scheme"},
        {"open_external_url", {{"url", "file:///etc/passwd"}}, false, "unsupported url scheme"},
        {"open_external_url", {{"url", "javascript:alert(1)"}}, false, "unsupported url scheme"},
        {"open_external_url", {{"url", "not a url"}}, false, "relative URL without a base"},
        {"open_external_url", {{"url", "http://a b/"}}, false, "invalid domain character"},
        {"open_external_url", json::object(), false, missing_url},
        {"open_external_url", {{"url", 5}}, false,
         "invalid args `url` for command `open_external_url`: invalid type: integer `5`, expected a string"},
        {"open_external_url", {{"url", json::array({"https://a.example/list"})}}, false,
         "invalid args `url` for command `open_external_url`: invalid type: sequence, expected a string"},
        // Arguments that are no object count as no arguments.
        {"open_external_url", "https://a.example/bare", false, missing_url},
        {"get_update_info", json::object(), false, "no pending update"},
        {"start_update_download", json::object(), false, "暂无本平台安装包下载地址"},
        {"resize_update_window", json::object(), false,
         "command resize_update_window missing required key withProgress"},
        {"resize_update_window", {{"withProgress", "yes"}}, false,
         "invalid args `withProgress` for command `resize_update_window`: invalid type: string \"yes\", expected a "
         "boolean"},
        {"resize_update_window", {{"withProgress", true}}, false, "update window not found"},
        // The access check looks keys up byte for byte before any handler sees them.
        {"Print_Page", json::object(), false, "Command Print_Page not allowed by ACL"},
        {"print_page ", json::object(), false, "Command print_page  not allowed by ACL"},
        {"plugin:opener|open_path", {{"path", "/etc/passwd"}}, false,
         "Command plugin:opener|open_path not allowed by ACL"},
        {"plugin:webview|print", json::object(), false, "Command plugin:webview|print not allowed by ACL"},
        {"plugin:app|version", json::object(), true, "0.2.0"},
        {"plugin:app|name", json::object(), true, "Kiru工具"},
        {"plugin:app|identifier", json::object(), true, "com.kiru.client"},
        // Allowed framework commands that this host does not offer.
        {"plugin:menu|new", json::object(), false, "Command plugin:menu|new not found"},
        {"plugin:window|title", json::object(), false, "Command plugin:window|title not found"},
        {"plugin:tray|new", json::object(), false, "Command plugin:tray|new not found"},
        {"plugin:image|new", json::object(), false, "Command plugin:image|new not found"},
        {"plugin:path|join", json::object(), false, "Command plugin:path|join not found"},
        {"plugin:resources|close", json::object(), false, "Command plugin:resources|close not found"},
        {"plugin:webview|get_all_webviews", json::object(), false,
         "Command plugin:webview|get_all_webviews not found"},
        // Last, so that every address opened before it is in when it is.
        {"open_external_url", {{"url", "https://a.example/last"}}, true, nullptr},
    };
    // runCalls resolves to one {ok, value} per call, as badName shows in the event test, and that
    // array becomes the page's report.
    const json replies = run_page("runCalls(" + calls_of(cases).dump() + ").then(kiruReport);");
    expect_replies(cases, replies);

    // The last open is awaited first, so that all the earlier opens have already been recorded
    // when the lines are read.
    ASSERT_TRUE(session->default_handler().wait_for_line("https://a.example/last", 30s))
        << session->client().transcript();
    auto opened = session->default_handler().wait_for_lines(4, 30s);
    ASSERT_TRUE(opened.has_value());
    // Sorting means the check does not depend on the order in which the handler's runs wrote their
    // lines.
    std::ranges::sort(*opened);
    EXPECT_EQ(*opened, (std::vector<std::string>{"https://a.example/", "https://a.example/ideographic",
                                                 "https://a.example/last", "https://a.example/x"}));
    // The dispatcher answers; it logs nothing of its own.
    EXPECT_TRUE(error_lines_with(session->client(), "open_external_url").empty()) << session->client().transcript();
}

// The listener hears the two probes sent before unlisten but not the {n: 2} sent after it.
// Awaiting kiru-last, which is emitted after {n: 2}, gives that event its chance to arrive before
// heard is reported.
TEST_F(CommandDispatchTest, APageHearsTheEventsItEmitsUntilItStopsListening) {
    const json report = run_page(R"JS(
(async function () {
  const heard = [];
  let last;
  const lastHeard = new Promise(function (resolve) { last = resolve; });
  const unlisten = await window.__HOST__.event.listen('kiru-probe', function (e) {
    heard.push({event: e.event, payload: e.payload});
  });
  await window.__HOST__.event.listen('kiru-last', function (e) { last(e.payload); });
  await window.__HOST__.event.emit('kiru-probe', {n: 1, text: '中文 "quoted" <\/script>'});
  await window.__HOST__.event.emit('kiru-probe', null);
  await unlisten();
  await window.__HOST__.event.emit('kiru-probe', {n: 2});
  await window.__HOST__.event.emit('kiru-last', 'done');
  const lastPayload = await lastHeard;
  const badName = await runCalls([{cmd: 'plugin:event|emit', args: {event: 'bad name'}}]);
  kiruReport({heard: heard, unlistenType: typeof unlisten, last: lastPayload, badName: badName});
})().catch(function (error) { kiruReport({error: String(error)}); });
)JS");
    // The <\/script> in the JS source is the string </script>, and the payload arrives with the
    // Chinese text and the quotes intact. An event name containing a space gets an ok:false reply.
    EXPECT_EQ(report, json::parse(R"({
      "heard": [{"event": "kiru-probe", "payload": {"n": 1, "text": "中文 \"quoted\" </script>"}},
                {"event": "kiru-probe", "payload": null}],
      "unlistenType": "function",
      "last": "done",
      "badName": [{"ok": false,
                   "value": "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."}]
    })"));
}

}  // namespace
}  // namespace e2e

// The command bridge's checks in the real client: the access tables by page
// origin, frames that get none of the page's rights, and the invoke key.
#include <gtest/gtest.h>

#include "command_calls.h"

namespace e2e {
namespace {

using nlohmann::json;

constexpr Timeout kReportTimeout = 60s;
constexpr const char* kKeyRefused = "[kiru] invoke refused: the request does not carry the run's invoke key";

class BridgeChecksTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = ClientSession::start();
        ASSERT_TRUE(started.ok()) << started.error().message;
        session = std::move(*started);
        auto second = LoopbackServer::start("127.0.0.2");
        ASSERT_TRUE(second.ok()) << second.error().message;
        other = std::move(*second);
        serve_no_update(session->site());
        serve_no_update(*other);
    }

    void launch(const std::string& url) {
        auto launched = session->launch(launch_on(url));
        ASSERT_TRUE(launched.ok()) << launched.error().message;
    }

    std::optional<json> report_with(const std::string& key) {
        auto report = session->site().wait_for_report([&](const json& r) { return r.contains(key); }, kReportTimeout);
        EXPECT_TRUE(report.has_value()) << "no report with " << key << "\n" << session->client().transcript();
        return report;
    }

    // Once `url` is recorded, it must be the only address that was opened.
    void expect_only_opened(const std::string& url) {
        ASSERT_TRUE(session->default_handler().wait_for_line(url, 30s)) << session->client().transcript();
        EXPECT_EQ(session->default_handler().lines(), std::vector<std::string>{url});
    }

    // Declared first so that it goes last: the client, ended with the
    // session, then holds no open connection to it.
    std::unique_ptr<LoopbackServer> other;
    std::unique_ptr<ClientSession> session;
};

TEST_F(BridgeChecksTest, APageOfARefusedOriginHasEveryCommandRefusedAndNothingRuns) {
    const std::vector<std::pair<std::string, json>> calls{
        {"print_page", json::object()},
        {"open_external_url", {{"url", "https://a.example/refused"}}},
        {"get_update_info", json::object()},
        {"start_update_download", json::object()},
        {"resize_update_window", {{"withProgress", true}}},
        {"Print_Page", json::object()},
        {"plugin:app|version", json::object()},
        {"plugin:event|emit", {{"event", "kiru-probe"}}},
        {"plugin:event|listen", {{"event", "kiru-probe"}, {"handler", 1}}},
        {"plugin:opener|open_url", {{"url", "https://a.example/opener"}}},
        {"plugin:menu|new", json::object()},
    };
    std::vector<CallCase> cases;
    for (const auto& [cmd, args] : calls) cases.push_back({cmd, args, false, "Command " + cmd + " not allowed by ACL"});

    // The refused page then moves to the admitted site, whose page opens one
    // address: everything the refused page asked for would have come before it.
    const std::string admitted = session->site().url("/admitted");
    session->site().page("/admitted", script_page(session->site(), R"JS(
runCalls([{cmd: 'open_external_url', args: {url: 'https://a.example/admitted'}}]).then(function (replies) {
  kiruReport({admitted: replies});
});
)JS"));
    other->page("/refused", script_page(session->site(), "runCalls(" + calls_of(cases).dump() +
                                                             ").then(function (replies) {\n"
                                                             "  return kiruReport({refused: replies});\n"
                                                             "}).then(function () { location.href = " +
                                                             json(admitted).dump() + "; });"));
    launch(other->url("/refused"));

    const auto refused = report_with("refused");
    ASSERT_TRUE(refused.has_value());
    expect_replies(cases, (*refused)["refused"]);
    const auto after = report_with("admitted");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ((*after)["admitted"], json::parse(R"([{"ok": true, "value": null}])"));
    expect_only_opened("https://a.example/admitted");
}

TEST_F(BridgeChecksTest, FramesInsideAnAdmittedPageGetNoneOfItsRights) {
    const std::string site_report = session->site().report_script();
    // What a frame tries: the bridge's own handler, the bridge's DOM events on
    // its own window and on the parent's, and a message to the parent. Each
    // attempt names an address that would be opened if it reached a command.
    const std::string frame_script = site_report + R"JS(
(function () {
  const name = document.currentScript.dataset.frame;
  const seen = {frame: name, reply: false};
  const forged = function (url) {
    return JSON.stringify({id: 7, cmd: 'open_external_url', key: '', args: {url: url}});
  };
  seen.host = typeof window.__HOST__;
  seen.internals = typeof window.__HOST_INTERNALS__;
  seen.webkit = typeof window.webkit;
  window.addEventListener('__host_reply', function () { seen.reply = true; });
  try {
    window.webkit.messageHandlers.host_bridge.postMessage(
        JSON.stringify({call: forged('https://frame.example/' + name + '/handler'), url: location.href}));
    seen.handler = 'posted';
  } catch (error) {
    seen.handler = error.name;
  }
  window.dispatchEvent(new CustomEvent('__host_invoke', {detail: forged('https://frame.example/' + name + '/event')}));
  try {
    seen.parentHost = typeof parent.__HOST__;
  } catch (error) {
    seen.parentHost = error.name;
  }
  try {
    parent.dispatchEvent(new parent.CustomEvent('__host_invoke',
        {detail: forged('https://frame.example/' + name + '/parent-event')}));
    seen.parentEvent = 'dispatched';
  } catch (error) {
    seen.parentEvent = error.name;
  }
  parent.postMessage({cmd: 'open_external_url', args: {url: 'https://frame.example/' + name + '/message'}}, '*');
  kiruReport(seen).then(function () { parent.postMessage({done: name}, '*'); });
})();
)JS";
    const auto frame_page = [&](const std::string& name) {
        return "<!doctype html><html><body><script data-frame=\"" + name + "\">" + frame_script +
               "</script></body></html>";
    };
    other->page("/frame", frame_page("other"));
    session->site().page("/frame", frame_page("same"));
    // The parent takes the frames' messages but has no use for them; once both
    // frames are done it opens one address itself.
    session->site().page(
        "/parent",
        script_page(session->site(), R"JS(
const messages = [];
const done = new Set();
window.addEventListener('message', function (event) {
  if (event.data && event.data.done) {
    done.add(event.data.done);
    if (done.size === 2) {
      runCalls([{cmd: 'open_external_url', args: {url: 'https://a.example/parent'}}]).then(function (replies) {
        kiruReport({parent: replies, messages: messages});
      });
    }
  } else {
    messages.push(event.origin);
  }
});
)JS",
                    "<iframe src=\"" + other->url("/frame") + "\"></iframe><iframe src=\"" +
                        session->site().url("/frame") + "\"></iframe>"));
    launch(session->site().url("/parent"));

    const auto parent = report_with("parent");
    ASSERT_TRUE(parent.has_value());
    EXPECT_EQ((*parent)["parent"], json::parse(R"([{"ok": true, "value": null}])"));
    EXPECT_EQ((*parent)["messages"].size(), 2u) << parent->dump();

    const auto frame_report = [&](const std::string& name) {
        auto report = session->site().wait_for_report(
            [&](const json& r) { return r.value("frame", "") == name; }, kReportTimeout);
        EXPECT_TRUE(report.has_value()) << name;
        return report.value_or(json::object());
    };
    // A frame of another origin sees no API object and cannot reach the parent's.
    EXPECT_EQ(frame_report("other"), json::parse(R"({"frame": "other", "reply": false, "host": "undefined",
        "internals": "undefined", "webkit": "undefined", "handler": "TypeError",
        "parentHost": "SecurityError", "parentEvent": "SecurityError"})"));
    // A frame of the page's own origin has no API object of its own; it can
    // see the parent's, as any script of that origin can, but has no key.
    EXPECT_EQ(frame_report("same"), json::parse(R"({"frame": "same", "reply": false, "host": "undefined",
        "internals": "undefined", "webkit": "undefined", "handler": "TypeError",
        "parentHost": "object", "parentEvent": "dispatched"})"));

    expect_only_opened("https://a.example/parent");
    // Only the same-origin frame's keyless event on the parent reached the
    // native side, and was refused there.
    EXPECT_EQ(error_lines_with(session->client(), "invoke refused").size(), 1u) << session->client().transcript();
}

TEST_F(BridgeChecksTest, ACallWithAWrongInvokeKeyGetsNoAnswerAndOneDiagnosticLine) {
    session->site().page("/forged", script_page(session->site(), R"JS(
let forgedAnswered = false;
window.addEventListener('__host_reply', function (event) {
  if (JSON.parse(event.detail).id === 424242) forgedAnswered = true;
});
// The message the page-world bootstrap sends, with a key of the right form but not the run's.
window.dispatchEvent(new CustomEvent('__host_invoke', {detail: JSON.stringify({
  id: 424242, cmd: 'open_external_url', key: '0123456789abcdef0123456789abcdef',
  args: {url: 'https://a.example/forged'}})}));
runCalls([{cmd: 'open_external_url', args: {url: 'https://a.example/keyed'}}]).then(function (replies) {
  kiruReport({forgedAnswered: forgedAnswered, keyed: replies});
});
)JS"));
    launch(session->site().url("/forged"));

    const auto report = report_with("keyed");
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, json::parse(R"({"forgedAnswered": false, "keyed": [{"ok": true, "value": null}]})"));
    expect_only_opened("https://a.example/keyed");
    ASSERT_TRUE(session->client().wait_for_line(kKeyRefused, 30s)) << session->client().transcript();
    EXPECT_EQ(error_lines_with(session->client(), "invoke refused"), std::vector<std::string>{kKeyRefused});
}

}  // namespace
}  // namespace e2e

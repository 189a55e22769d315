// The external opener's page commands in the real client, and what a page
// sees when the desktop has no default program for an address.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "instrumented_page.h"

namespace e2e {
namespace {

using nlohmann::json;

// Makes each call in turn, waiting for its reply, and reports them all.
constexpr const char* kCallRunner = R"js(
window.addEventListener('load', function () {
  var chain = Promise.resolve();
  CALLS.forEach(function (call) {
    chain = chain.then(function () {
      var reply = call.api ? window.__HOST__.opener.openUrl(call.args.url, call.args.with)
                           : window.__HOST__.core.invoke(call.cmd, call.args);
      return reply.then(function () {}, function () {});
    });
  });
  chain.then(function () { kiruReport({ calls: kiruCalls, warnings: kiruWarnings }); });
});
)js";

struct OpenerCall {
    std::string cmd;
    json args;
    bool api = false;  // through the page API's opener.openUrl
    // The rejection text; empty: success with null.
    std::string error = {};
};

std::string call_page(const InstrumentedRun& run, const std::vector<OpenerCall>& calls) {
    json page_calls = json::array();
    for (const auto& c : calls) page_calls.push_back({{"cmd", c.cmd}, {"args", c.args}, {"api", c.api}});
    return instrumented_page(run.site(), "", "var CALLS = " + page_calls.dump() + ";\n" + kCallRunner);
}

void expect_replies(const json& report, const std::vector<OpenerCall>& calls) {
    const json& seen = report["calls"];
    ASSERT_EQ(seen.size(), calls.size()) << report.dump();
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].cmd + " " + calls[i].args.dump());
        EXPECT_EQ(seen[i]["ok"], calls[i].error.empty()) << seen[i].dump();
        EXPECT_EQ(seen[i]["value"], calls[i].error.empty() ? json(nullptr) : json(calls[i].error));
    }
}

TEST(OpenerTest, OpenUrlAdmitsWebMailAndPhoneAddressesOnlyAndNoNamedProgram) {
    auto run = InstrumentedRun::start({"http", "https", "mailto", "tel"});
    ASSERT_TRUE(run.session);
    const std::string open_url = "plugin:opener|open_url";
    const std::string last = "https://127.0.0.1:1/opener-last";
    const std::vector<OpenerCall> calls{
        {open_url, {{"url", "file:///etc/hostname"}}, false, "Not allowed to open url file:///etc/hostname"},
        {open_url, {{"url", "javascript:alert(1)"}}, false, "Not allowed to open url javascript:alert(1)"},
        {open_url, {{"url", "ftp://127.0.0.1:1/file"}}, false, "Not allowed to open url ftp://127.0.0.1:1/file"},
        {open_url, {{"url", "https://127.0.0.1:1/with"}, {"with", "firefox"}}, false,
         "opening with a named program is not allowed"},
        {open_url, {{"url", "https://127.0.0.1:1/api-with"}, {"with", "xdg-open"}}, true,
         "opening with a named program is not allowed"},
        {open_url, json::object(), false, "command open_url missing required key url"},
        {"plugin:opener|open_path", {{"path", "/etc/hostname"}}, false,
         "Command plugin:opener|open_path not allowed by ACL"},
        {open_url, {{"url", "https://127.0.0.1:1/opener?q=1"}}},
        {open_url, {{"url", "http://127.0.0.1:1/opener"}}},
        {open_url, {{"url", "mailto:opener@kiru.example"}}},
        {open_url, {{"url", "tel:+861012345678"}}},
        {open_url, {{"url", last}}, true},
    };
    run.site().page("/opener.html", call_page(run, calls));
    ASSERT_TRUE(run.launch("/opener.html"));
    const auto report = run.wait_for_report("calls");
    ASSERT_TRUE(report);
    expect_replies(*report, calls);

    const auto& handler = run.session->default_handler();
    // The handlers run side by side: the last one asked for may not be the last in.
    ASSERT_TRUE(handler.wait_for_line(last, 30s)) << run.session->client().transcript();
    auto opened = handler.wait_for_lines(5, 30s).value_or(handler.lines());
    std::ranges::sort(opened);
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1:1/opener", "https://127.0.0.1:1/opener-last",
                                                "https://127.0.0.1:1/opener?q=1", "mailto:opener@kiru.example",
                                                "tel:+861012345678"}));
}

// Only https has a default program here; the system's own desktop entries are
// kept out of reach, so http and mailto have none.
TEST(OpenerTest, WithoutADefaultProgramTheFailureIsOneLineAndThePageSeesNothing) {
    auto run = InstrumentedRun::start({"https"});
    ASSERT_TRUE(run.session);
    const std::filesystem::path empty = run.session->home().root() / "no-system-entries";
    std::filesystem::create_directories(empty);
    const std::string last = "https://127.0.0.1:1/handled";
    const std::vector<OpenerCall> calls{
        {"open_external_url", {{"url", "http://127.0.0.1:1/unhandled"}}},
        {"open_external_url", {{"url", last}}},
    };
    run.site().page("/nothing-to-open-with.html", call_page(run, calls));
    ASSERT_TRUE(run.launch("/nothing-to-open-with.html", Environment()
                                                  .set("XDG_DATA_DIRS", empty.string())
                                                  .set("XDG_CONFIG_DIRS", empty.string())
                                                  .set("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas")));
    const auto report = run.wait_for_report("calls");
    ASSERT_TRUE(report);
    expect_replies(*report, calls);
    EXPECT_EQ((*report)["warnings"], json::array());

    auto& client = run.session->client();
    const auto& handler = run.session->default_handler();
    ASSERT_TRUE(handler.wait_for_line(last, 30s)) << client.transcript();
    EXPECT_EQ(handler.lines(), std::vector<std::string>{last});
    ASSERT_TRUE(client.wait_for_line("[kiru] opener.open_url failed: ", 30s)) << client.transcript();
    std::vector<std::string> failures;
    for (const OutputLine& line : client.lines()) {
        if (line.text.find("open_url") != std::string::npos || line.text.find("unhandled") != std::string::npos)
            failures.push_back(line.text);
    }
    ASSERT_EQ(failures.size(), 1u) << client.transcript();
    EXPECT_TRUE(failures[0].starts_with("[kiru] opener.open_url failed: ")) << failures[0];
    EXPECT_GT(failures[0].size(), std::string("[kiru] opener.open_url failed: ").size());
}

}  // namespace
}  // namespace e2e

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
    // What the default handler is given; empty: nothing.
    std::string opened = {};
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

// The scope judges, and the handler gets, the address as the URL parser
// serializes it.
TEST(OpenerTest, OpenUrlAdmitsWebMailAndPhoneAddressesOnlyAndNoNamedProgram) {
    auto run = InstrumentedRun::start({"http", "https", "mailto", "tel"});
    ASSERT_TRUE(run.session);
    const std::string open_url = "plugin:opener|open_url";
    const std::string last = "https://127.0.0.1:1/opener-last";
    const auto refused = [&](const std::string& url) {
        return OpenerCall{open_url, {{"url", url}}, false, "Not allowed to open url " + url};
    };
    const auto opened = [&](const std::string& url, const std::string& as) {
        return OpenerCall{open_url, {{"url", url}}, false, "", as};
    };
    const std::vector<OpenerCall> calls{
        refused("file:///etc/hostname"),
        refused("javascript:alert(1)"),
        refused("ftp://127.0.0.1:1/file"),
        // Neither letter case nor blanks and line breaks the parser drops make another scheme pass.
        refused("JavaScript:alert(1)"),
        refused(" \tjava\nscript:alert(1)"),
        refused("FILE:///etc/hostname"),
        // Texts that begin like an admitted address but are none.
        refused("https://bad host.example/"),
        refused("http://[::1/"),
        refused("https://127.0.0.1:99999/"),
        opened("HTTPS://127.0.0.1:1/Upper", "https://127.0.0.1:1/Upper"),
        opened(" https:\\\\127.0.0.1:1\\a b?q=c d ", "https://127.0.0.1:1/a%20b?q=c%20d"),
        opened("MAILTO:Opener@kiru.example", "mailto:Opener@kiru.example"),
        {open_url, {{"url", "https://127.0.0.1:1/with"}, {"with", "firefox"}}, false,
         "opening with a named program is not allowed"},
        {open_url, {{"url", "https://127.0.0.1:1/api-with"}, {"with", "xdg-open"}}, true,
         "opening with a named program is not allowed"},
        {open_url, json::object(), false, "command open_url missing required key url"},
        {"plugin:opener|open_path", {{"path", "/etc/hostname"}}, false,
         "Command plugin:opener|open_path not allowed by ACL"},
        opened("https://127.0.0.1:1/opener?q=1", "https://127.0.0.1:1/opener?q=1"),
        opened("http://127.0.0.1:1/opener", "http://127.0.0.1:1/opener"),
        opened("mailto:opener@kiru.example", "mailto:opener@kiru.example"),
        opened("tel:+861012345678", "tel:+861012345678"),
        {open_url, {{"url", last}}, true, "", last},
    };
    run.site().page("/opener.html", call_page(run, calls));
    ASSERT_TRUE(run.launch("/opener.html"));
    const auto report = run.wait_for_report("calls");
    ASSERT_TRUE(report);
    expect_replies(*report, calls);

    std::vector<std::string> expected;
    for (const OpenerCall& call : calls)
        if (!call.opened.empty()) expected.push_back(call.opened);
    std::ranges::sort(expected);
    const auto& handler = run.session->default_handler();
    // The handlers run side by side: the last one asked for may not be the last in.
    ASSERT_TRUE(handler.wait_for_line(last, 30s)) << run.session->client().transcript();
    auto handed_on = handler.wait_for_lines(expected.size(), 30s).value_or(handler.lines());
    std::ranges::sort(handed_on);
    EXPECT_EQ(handed_on, expected);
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

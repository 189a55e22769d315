// The external opener's page commands in the real client, and what a page
// sees when the desktop has no default program for an address.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_manager.h"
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

// Reveals PATHS, and meanwhile asks print_page again and again, reporting
// each answer with whether the reveal had its reply by then.
constexpr const char* kRevealRunner = R"js(
window.addEventListener('load', function () {
  var revealed = false;
  window.__HOST__.core.invoke('plugin:opener|reveal_item_in_dir', { paths: PATHS }).then(
    function (value) { revealed = true; kiruReport({ reveal: { ok: true, value: value === undefined ? null : value } }); },
    function (error) { revealed = true; kiruReport({ reveal: { ok: false, value: error } }); });
  (function ask(n) {
    if (revealed) return;
    window.__HOST__.core.invoke('print_page').then(null, function (error) {
      kiruReport({ ask: n, answer: error, revealed: revealed });
      setTimeout(function () { ask(n + 1); }, 50);
    });
  })(0);
});
)js";

struct RevealRun {
    InstrumentedRun run;
    std::unique_ptr<FileManagerService> file_manager;
    std::vector<std::string> uris;

    static RevealRun start(FileManagerService::Answers answers, const std::vector<std::string>& names) {
        RevealRun reveal{InstrumentedRun::start({"https"}), nullptr, {}};
        if (!reveal.run.session) return reveal;
        auto service = FileManagerService::start(reveal.run.session->home(), reveal.run.session->bus(), answers);
        EXPECT_TRUE(service.ok()) << service.error().message;
        if (!service) return reveal;
        reveal.file_manager = std::move(*service);
        json paths = json::array();
        for (const std::string& name : names) {
            const std::filesystem::path file = reveal.run.session->home().root() / name;
            paths.push_back(file.string());
            reveal.uris.push_back("file://" + file.string());
        }
        reveal.run.site().page("/reveal.html",
                               instrumented_page(reveal.run.site(), "", "var PATHS = " + paths.dump() + ";\n" + kRevealRunner));
        EXPECT_TRUE(reveal.run.launch("/reveal.html"));
        return reveal;
    }

    [[nodiscard]] std::size_t answers_before_the_reveal() const {
        std::size_t count = 0;
        for (const json& report : run.site().reports()) {
            if (report.contains("ask") && report["answer"] == "use_js_print" && report["revealed"] == false) ++count;
        }
        return count;
    }
};

// A file manager that never answers holds up the reveal's own reply and
// nothing else: the window goes on answering the page until the call's time
// is up.
TEST(OpenerTest, RevealItemInDirWaitsForAHungFileManagerWithoutHoldingUpTheWindow) {
    auto reveal = RevealRun::start(FileManagerService::Answers::Never, {"report.pdf"});
    ASSERT_TRUE(reveal.file_manager);
    ASSERT_TRUE(reveal.file_manager->wait_for_line(reveal.uris[0], 60s)) << reveal.run.session->client().transcript();
    // A window that waited on the call would answer nothing more before the
    // reveal's own reply, which comes first once the call is over.
    const std::size_t held_at = reveal.answers_before_the_reveal();
    EXPECT_TRUE(wait_until([&] { return reveal.answers_before_the_reveal() > held_at; }, 30s))
        << "the page got no answers while the file manager held the call";

    const auto replied = reveal.run.wait_for_report("reveal");
    ASSERT_TRUE(replied);
    EXPECT_EQ((*replied)["reveal"]["ok"], false);
    EXPECT_TRUE((*replied)["reveal"]["value"].get<std::string>().starts_with("file manager did not answer: "))
        << replied->dump();
    EXPECT_EQ(reveal.file_manager->lines(), reveal.uris);
}

// Several files are shown one after the other, each once the one before it is.
TEST(OpenerTest, RevealItemInDirShowsEachFileInTurn) {
    auto reveal = RevealRun::start(FileManagerService::Answers::AtOnce, {"first.pdf", "second.pdf", "third.pdf"});
    ASSERT_TRUE(reveal.file_manager);
    const auto replied = reveal.run.wait_for_report("reveal");
    ASSERT_TRUE(replied);
    EXPECT_EQ((*replied)["reveal"], json({{"ok", true}, {"value", nullptr}}));
    EXPECT_EQ(reveal.file_manager->lines(), reveal.uris);
}

}  // namespace
}  // namespace e2e

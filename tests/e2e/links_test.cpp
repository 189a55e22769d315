// Links in the main window of the real client: which road each click takes
// (the program's link script to open_external_url, the opener's script to
// plugin:opener|open_url, the engine's new window to the new-window handler,
// or none) and what the desktop's default handler is asked to open.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "instrumented_page.h"
#include "x_input.h"

namespace e2e {
namespace {

using nlohmann::json;

constexpr const char* kOpenExternal = "open_external_url";
constexpr const char* kOpenerOpen = "plugin:opener|open_url";

// Addresses that are only handed to the recording handler, never fetched. The
// port is not one the engine refuses to navigate to (1, 7, 9, ... are), so
// what the engine itself does with a link shows.
std::string away(const std::string& path) { return "https://127.0.0.1:2/" + path; }

std::vector<std::string> sorted(std::vector<std::string> lines) {
    std::ranges::sort(lines);
    return lines;
}

// What the default handler was asked to open, sorted, once `last` (asked for
// after every case) and at least `expected` lines are in: a stray open of an
// earlier case would be in by then. Handlers run side by side, so their
// lines need not come in the order they were started.
std::vector<std::string> recorded_through(const InstrumentedRun& run, const std::string& last, size_t expected) {
    const auto& handler = run.session->default_handler();
    EXPECT_TRUE(handler.wait_for_line(last, 30s)) << run.session->client().transcript();
    EXPECT_TRUE(handler.wait_for_lines(expected, 30s)) << run.session->client().transcript();
    return sorted(handler.lines());
}

struct SyntheticClick {
    std::string id = {};
    std::string href = {};
    std::optional<std::string> target = {};
    int button = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool page_prevents = false;
    // The call the click makes, if any, and the address it passes.
    std::string command = {};
    std::string url = {};

    [[nodiscard]] json to_page() const {
        return {{"id", id},         {"href", href},   {"target", target ? json(*target) : json(nullptr)},
                {"button", button}, {"ctrl", ctrl},   {"shift", shift},
                {"alt", alt},       {"pagePrevents", page_prevents}};
    }
};

// Each case is one link; the page clicks it with dispatchEvent and notes the
// calls made during the click and whether its default was prevented. The
// page's own last listener then prevents the default, so that no case leaves
// the page. The dispatched clicks are untrusted, so the engine opens no
// window for them: what happens is the scripts' doing alone.
constexpr const char* kSyntheticRunner = R"js(
var lastPrevented = null;
window.addEventListener('click', function (event) {
  var link = event.target.closest('a');
  if (link && link.dataset.pagePrevents === 'true') event.preventDefault();
}, true);
window.addEventListener('click', function (event) {
  lastPrevented = event.defaultPrevented;
  event.preventDefault();
});
CASES.forEach(function (c) {
  var link = document.createElement('a');
  link.id = c.id;
  link.setAttribute('href', c.href);
  if (c.target !== null) link.setAttribute('target', c.target);
  link.dataset.pagePrevents = String(c.pagePrevents);
  var inner = document.createElement('span');
  inner.textContent = c.id;
  link.appendChild(inner);
  document.body.appendChild(link);
});
window.addEventListener('load', function () {
  var results = CASES.map(function (c) {
    var before = kiruCalls.length;
    lastPrevented = null;
    // From the inner element: the scripts look for the link among its ancestors.
    document.getElementById(c.id).firstChild.dispatchEvent(new MouseEvent('click', {
      bubbles: true, cancelable: true, composed: true, view: window,
      button: c.button, ctrlKey: c.ctrl, shiftKey: c.shift, altKey: c.alt }));
    var calls = kiruCalls.slice(before).map(function (call) { return { cmd: call.cmd, args: call.args }; });
    return { id: c.id, calls: calls, prevented: lastPrevented };
  });
  window.__HOST__.core.invoke('open_external_url', { url: SENTINEL });
  kiruSettled().then(function () { kiruReport({ results: results, replies: kiruCalls }); });
});
)js";

TEST(LinksTest, EachClickTakesItsRoadOnceOrNone) {
    auto run = InstrumentedRun::start({"http", "https", "mailto", "tel"});
    ASSERT_TRUE(run.session);
    const std::string page = run.site().url("/cases/links.html");
    const std::vector<SyntheticClick> cases{
        {.id = "blank", .href = away("blank"), .target = "_blank", .command = kOpenExternal, .url = away("blank")},
        {.id = "named", .href = away("named"), .target = "report", .command = kOpenExternal, .url = away("named")},
        {.id = "new", .href = away("new"), .target = "_new", .command = kOpenExternal, .url = away("new")},
        {.id = "self-caps", .href = away("self"), .target = " _SELF "},
        {.id = "top", .href = away("top"), .target = "_Top"},
        {.id = "parent", .href = away("parent"), .target = "_parent"},
        {.id = "blank-target", .href = away("empty-target"), .target = "  "},
        {.id = "no-target", .href = away("no-target")},
        {.id = "ctrl", .href = away("ctrl"), .ctrl = true, .command = kOpenerOpen, .url = away("ctrl")},
        {.id = "shift", .href = "http://127.0.0.1:1/shift", .shift = true, .command = kOpenerOpen,
         .url = "http://127.0.0.1:1/shift"},
        {.id = "ctrl-blank", .href = away("ctrl-blank"), .target = "_blank", .ctrl = true, .command = kOpenExternal,
         .url = away("ctrl-blank")},
        {.id = "ctrl-alt", .href = away("ctrl-alt"), .ctrl = true, .alt = true},
        {.id = "mailto", .href = "mailto:support@kiru.example", .target = "_blank", .command = kOpenerOpen,
         .url = "mailto:support@kiru.example"},
        {.id = "tel", .href = "tel:+861012345678", .target = "_blank", .command = kOpenerOpen,
         .url = "tel:+861012345678"},
        {.id = "mailto-ctrl", .href = "mailto:sales@kiru.example", .ctrl = true, .command = kOpenerOpen,
         .url = "mailto:sales@kiru.example"},
        {.id = "fragment", .href = "#x", .target = "_blank", .command = kOpenerOpen, .url = page + "#x"},
        {.id = "script-lower", .href = "javascript:void 0", .target = "_blank"},
        {.id = "script-mixed", .href = "JavaScript:void 0", .target = "_blank"},
        {.id = "script-upper", .href = "JAVASCRIPT:void 0", .target = "_blank"},
        {.id = "relative", .href = "rel/x?q=1", .target = "_blank", .command = kOpenExternal,
         .url = run.site().url("/cases/rel/x?q=1")},
        {.id = "root-relative", .href = "/top/y", .target = "_blank", .command = kOpenExternal,
         .url = run.site().url("/top/y")},
        {.id = "blanks-around", .href = "  " + away("trimmed") + " ", .target = "_blank", .command = kOpenExternal,
         .url = away("trimmed")},
        {.id = "ftp", .href = "ftp://127.0.0.1:1/file", .target = "_blank"},
        {.id = "page-prevented", .href = away("prevented"), .target = "_blank", .page_prevents = true},
        {.id = "middle", .href = away("middle"), .target = "_blank", .button = 1, .command = kOpenExternal,
         .url = away("middle")},
        {.id = "middle-no-target", .href = away("middle-no-target"), .button = 1},
        {.id = "right", .href = away("right"), .target = "_blank", .button = 2},
    };
    json page_cases = json::array();
    for (const auto& c : cases) page_cases.push_back(c.to_page());
    const std::string sentinel = away("sentinel");
    run.site().page("/cases/links.html",
                    instrumented_page(run.site(), "",
                                      "var CASES = " + page_cases.dump() + ";\nvar SENTINEL = " +
                                          json(sentinel).dump() + ";\n" + kSyntheticRunner));
    ASSERT_TRUE(run.launch("/cases/links.html"));

    const auto report = run.wait_for_report("results");
    ASSERT_TRUE(report);
    const json& results = (*report)["results"];
    ASSERT_EQ(results.size(), cases.size());
    std::vector<std::string> expected_opened;
    for (size_t i = 0; i < cases.size(); ++i) {
        const SyntheticClick& c = cases[i];
        SCOPED_TRACE(c.id);
        const json& result = results[i];
        ASSERT_EQ(result["id"], c.id);
        json expected_calls = json::array();
        if (!c.command.empty()) {
            expected_calls.push_back({{"cmd", c.command}, {"args", {{"url", c.url}}}});
            expected_opened.push_back(c.url);
        }
        EXPECT_EQ(result["calls"], expected_calls);
        EXPECT_EQ(result["prevented"], !c.command.empty() || c.page_prevents);
    }
    for (const json& reply : (*report)["replies"]) {
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_EQ(reply["value"], nullptr) << reply.dump();
    }
    expected_opened.push_back(sentinel);
    EXPECT_EQ(recorded_through(run, sentinel, expected_opened.size()), sorted(expected_opened));
}

// Real pointer clicks through the X server. The page notes each click after
// every script has seen it, without touching its default, so the engine acts
// on it as it would for a user.
constexpr const char* kPointerRunner = R"js(
var callsBefore = 0;
window.addEventListener('mousedown', function () { callsBefore = kiruCalls.length; }, true);
function note(event) {
  var link = event.target.closest('a');
  if (!link) return;
  var calls = kiruCalls.slice(callsBefore).map(function (call) { return { cmd: call.cmd, args: call.args }; });
  kiruReport({ clicked: link.id, trusted: event.isTrusted, type: event.type, prevented: event.defaultPrevented,
               calls: calls });
}
window.addEventListener('click', note);
window.addEventListener('auxclick', note);
window.addEventListener('load', function () { kiruReport({ ready: location.href }); });
)js";

struct PointerClick {
    std::string id;
    std::string href;
    std::optional<std::string> target;
    int x_button;  // 1 main, 2 middle
    std::string event_type;
    std::string command;  // empty: no script calls anything
    std::string opened;   // what the default handler is asked for; empty: nothing
};

// A link per case, each a block at a place the pointer can hit.
std::string pointer_links(const std::vector<PointerClick>& cases) {
    std::string html;
    for (size_t i = 0; i < cases.size(); ++i) {
        const PointerClick& c = cases[i];
        html += "<a id=\"" + c.id + "\" href=\"" + c.href + "\"" +
                (c.target ? " target=\"" + *c.target + "\"" : std::string()) +
                " style=\"position: fixed; left: 20px; top: " + std::to_string(20 + 70 * i) +
                "px; width: 600px; height: 50px; display: block;\">" + c.id + "</a>\n";
    }
    return html;
}

int pointer_y(size_t index) { return 45 + 70 * static_cast<int>(index); }

TEST(LinksTest, RealPointerClicksTakeTheirRoad) {
    auto run = InstrumentedRun::start({"http", "https", "mailto", "tel"});
    ASSERT_TRUE(run.session);
    const std::vector<PointerClick> cases{
        {"blank", away("real-blank"), "_blank", 1, "click", kOpenExternal, away("real-blank")},
        {"named", away("real-named"), "report", 1, "click", kOpenExternal, away("real-named")},
        // Same window for the scripts; for the engine a window named " _SELF ",
        // so the new-window road takes it to the browser.
        {"self-caps", away("real-self"), " _SELF ", 1, "click", "", away("real-self")},
        // The engine sends no click for the middle button, only auxclick,
        // which neither script listens for; it asks for a new window itself.
        {"middle", away("real-middle"), "_blank", 2, "auxclick", "", away("real-middle")},
        {"mailto", "mailto:real@kiru.example", "_blank", 1, "click", kOpenerOpen, "mailto:real@kiru.example"},
        {"last", away("real-last"), "_blank", 1, "click", kOpenExternal, away("real-last")},
    };
    // Clicked after the others: it leaves the page, so its click report may not get out.
    const PointerClick same_window{"same-window", "/real/arrived.html", std::nullopt, 1, "click", "", ""};
    std::vector<PointerClick> links = cases;
    links.push_back(same_window);
    run.site().page("/real/links.html", instrumented_page(run.site(), pointer_links(links), kPointerRunner));
    run.site().page("/real/arrived.html",
                    "<script>" + run.site().report_script() + "kiruReport({ arrived: location.href });</script>");
    ASSERT_TRUE(run.launch("/real/links.html"));
    ASSERT_TRUE(run.wait_for_report("ready"));
    const auto window = run.session->wait_for_main_window(30s);
    ASSERT_TRUE(window);
    const std::string display = run.session->x().display();

    std::vector<std::string> expected_opened;
    for (size_t i = 0; i < cases.size(); ++i) {
        const PointerClick& c = cases[i];
        SCOPED_TRACE(c.id);
        auto clicked = click_in_window(display, *window, 300, pointer_y(i), c.x_button);
        ASSERT_TRUE(clicked.ok()) << clicked.error().message;
        const auto report = run.site().wait_for_report(
            [&](const json& r) { return r.contains("clicked") && r["clicked"] == c.id; }, 30s);
        ASSERT_TRUE(report) << run.session->client().transcript();
        EXPECT_EQ((*report)["trusted"], true);
        EXPECT_EQ((*report)["type"], c.event_type);
        EXPECT_EQ((*report)["prevented"], !c.command.empty());
        json expected_calls = json::array();
        if (!c.command.empty()) expected_calls.push_back({{"cmd", c.command}, {"args", {{"url", c.opened}}}});
        EXPECT_EQ((*report)["calls"], expected_calls);
        if (!c.opened.empty()) expected_opened.push_back(c.opened);
    }
    EXPECT_EQ(recorded_through(run, away("real-last"), expected_opened.size()), sorted(expected_opened));

    // A link without a target opens inside the main window.
    ASSERT_TRUE(click_in_window(display, *window, 300, pointer_y(cases.size())).ok());
    const auto arrived = run.wait_for_report("arrived");
    ASSERT_TRUE(arrived);
    EXPECT_EQ((*arrived)["arrived"], run.site().url("/real/arrived.html"));
    EXPECT_EQ(run.session->default_handler().lines().size(), expected_opened.size());
    EXPECT_EQ(windows_of_process(display, run.session->client().pid()).size(), 1u);
}

// Window-opening calls made by the page itself, without a user gesture (the
// page's load) and with one (a real click on a button).
constexpr const char* kWindowOpenRunner = R"js(
function openAll(addresses) {
  return addresses.map(function (address) {
    var opened = window.open(address);
    return { address: address, window: opened === null ? null : String(opened) };
  });
}
window.addEventListener('load', function () {
  kiruReport({ onLoad: openAll(ON_LOAD) });
});
document.getElementById('gesture').addEventListener('click', function () {
  kiruReport({ onClick: openAll([ON_CLICK]) });
});
)js";

TEST(LinksTest, WindowOpenGoesToTheBrowserForHttpAndNowhereElseAndGivesNoWindow) {
    auto run = InstrumentedRun::start({"http", "https"});
    ASSERT_TRUE(run.session);
    const std::vector<std::string> on_load{
        away("open-https?q=1"), "http://127.0.0.1:1/open-http", "about:blank", "", "javascript:kiruReport({ ran: 1 })",
    };
    const std::string on_click = away("open-gesture");
    const std::string script = "var ON_LOAD = " + json(on_load).dump() + ";\nvar ON_CLICK = " + json(on_click).dump() +
                               ";\n" + kWindowOpenRunner;
    run.site().page("/open.html",
                    instrumented_page(run.site(),
                                      "<button id=\"gesture\" style=\"position: fixed; left: 0; top: 0; width: 400px; "
                                      "height: 100px;\">open</button>",
                                      script));
    ASSERT_TRUE(run.launch("/open.html"));
    const auto loaded = run.wait_for_report("onLoad");
    ASSERT_TRUE(loaded);
    ASSERT_EQ((*loaded)["onLoad"].size(), on_load.size());
    for (const json& opened : (*loaded)["onLoad"]) EXPECT_EQ(opened["window"], nullptr) << opened.dump();

    const auto window = run.session->wait_for_main_window(30s);
    ASSERT_TRUE(window);
    const std::string display = run.session->x().display();
    ASSERT_TRUE(click_in_window(display, *window, 200, 50).ok());
    const auto clicked = run.wait_for_report("onClick");
    ASSERT_TRUE(clicked);
    EXPECT_EQ((*clicked)["onClick"][0]["window"], nullptr);

    EXPECT_EQ(recorded_through(run, on_click, 3), sorted({on_load[0], on_load[1], on_click}));
    EXPECT_EQ(windows_of_process(display, run.session->client().pid()).size(), 1u);
    for (const json& report : run.site().reports()) EXPECT_FALSE(report.contains("ran")) << report.dump();
    for (const OutputLine& line : run.session->client().lines()) {
        EXPECT_EQ(line.text.find("refused"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("open_url failed"), std::string::npos) << line.text;
    }
}

}  // namespace
}  // namespace e2e

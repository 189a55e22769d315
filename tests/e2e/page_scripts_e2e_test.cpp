// The print patch and the link patch in a page of the real client.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "instrumented_page.h"
#include "shell/page_scripts.h"
#include "x_windows.h"

namespace e2e {
namespace {

using nlohmann::json;

// The page's own print is the engine's: its print dialog, a window of the
// client titled "Print", which the test then closes.
TEST(PageScriptsTest, PrintInTheClientWarnsAndFallsBackToThePagesOwnPrint) {
    auto run = InstrumentedRun::start({"http", "https"});
    ASSERT_TRUE(run.session);
    run.site().page("/print.html", instrumented_page(run.site(), "<p>to print</p>", R"js(
var warn = console.warn;
console.warn = function () {
  kiruReport({ warning: Array.prototype.map.call(arguments, String) });
  return warn.apply(console, arguments);
};
['beforeprint', 'afterprint'].forEach(function (type) {
  window.addEventListener(type, function () { kiruReport({ printEvent: type }); });
});
window.addEventListener('load', function () {
  window.print();
  kiruReport({ returned: kiruCalls.length });
  kiruSettled().then(function () { kiruReport({ settled: kiruCalls, warnings: kiruWarnings }); });
});
)js"));
    ASSERT_TRUE(run.launch("/print.html"));
    // The wrapper returns before the reply comes.
    const auto returned = run.wait_for_report("returned");
    ASSERT_TRUE(returned);
    EXPECT_EQ((*returned)["returned"], 1);
    const auto warning = run.wait_for_report("warning");
    ASSERT_TRUE(warning);
    EXPECT_EQ((*warning)["warning"], json::array({"[kiru] print_page failed, fallback to window.print", "use_js_print"}));

    const std::string display = run.session->x().display();
    const pid_t pid = run.session->client().pid();
    std::optional<WindowId> dialog;
    ASSERT_TRUE(wait_until(
        [&] {
            for (WindowId w : windows_of_process(display, pid)) {
                if (window_title(display, w) == "Print") dialog = w;
            }
            return dialog.has_value();
        },
        30s))
        << run.session->client().transcript();
    ASSERT_TRUE(request_window_close(display, *dialog).ok());
    EXPECT_TRUE(wait_until([&] { return windows_of_process(display, pid).size() == 1; }, 30s));

    const auto settled = run.wait_for_report("settled");
    ASSERT_TRUE(settled);
    EXPECT_EQ((*settled)["settled"],
              json::parse(R"([{"cmd":"print_page","args":null,"ok":false,"value":"use_js_print"}])"));
    EXPECT_EQ((*settled)["warnings"].size(), 1u);
}

// The scripts' text run again in the loaded page: once as it stands (the
// flags are set), once as in a browser without "KIRUClient" in its user
// agent, and once more with the client's user agent, as a control of the
// counting. The page's own print stands in for the native one.
constexpr const char* kRerunScripts = R"js(
var pagePrinted = 0;
function pagePrint() { pagePrinted++; }
function run(text) { (0, eval)(text); }
function clickListenersAddedBy(action) {
  var added = 0;
  var add = EventTarget.prototype.addEventListener;
  EventTarget.prototype.addEventListener = function (type) {
    if (type === 'click') added++;
    return add.apply(this, arguments);
  };
  try { action(); } finally { EventTarget.prototype.addEventListener = add; }
  return added;
}
function callsDuring(action) {
  var before = kiruCalls.length;
  action();
  return kiruCalls.slice(before).map(function (call) { return call.cmd; });
}
function clickLink() {
  document.getElementById('away').dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
}
function clearFlags() {
  delete window.__kiruPrintPatched;
  delete window.__kiruLinkPatched;
}
document.addEventListener('click', function (event) { event.preventDefault(); });

window.addEventListener('load', function () {
  var wrapper = window.print;
  var twice = {
    listeners: clickListenersAddedBy(function () { run(PRINT); run(LINK); }),
    samePrint: window.print === wrapper,
    calls: callsDuring(clickLink)
  };

  Object.defineProperty(navigator, 'userAgent', { value: 'Mozilla/5.0 (X11; Linux x86_64) Safari/605.1.15', configurable: true });
  clearFlags();
  window.print = pagePrint;
  var outside = { listeners: clickListenersAddedBy(function () { run(PRINT); run(LINK); }) };
  outside.wrapped = window.print !== pagePrint;
  outside.calls = callsDuring(function () { window.print(); });
  outside.printedAtOnce = pagePrinted;

  delete navigator.userAgent;
  clearFlags();
  window.print = pagePrint;
  var control = { listeners: clickListenersAddedBy(function () { run(PRINT); run(LINK); }) };
  control.calls = callsDuring(function () { window.print(); });
  control.printedAtOnce = pagePrinted - outside.printedAtOnce;
  kiruSettled().then(function () {
    control.printedAfterReply = pagePrinted - outside.printedAtOnce;
    kiruReport({ twice: twice, outside: outside, control: control, ua: navigator.userAgent });
  });
});
)js";

TEST(PageScriptsTest, RunTwiceTheyAddNothingAndOutsideTheClientTheyStepAside) {
    auto run = InstrumentedRun::start({"http", "https"});
    ASSERT_TRUE(run.session);
    const std::string script = "var PRINT = " + json(std::string(kiru::print_patch_script())).dump() +
                               ";\nvar LINK = " + json(std::string(kiru::link_patch_script())).dump() + ";\n" +
                               kRerunScripts;
    run.site().page("/rerun.html",
                    instrumented_page(run.site(), "<a id=\"away\" href=\"https://127.0.0.1:1/x\" target=\"_blank\">x</a>",
                                      script));
    ASSERT_TRUE(run.launch("/rerun.html"));
    const auto report = run.wait_for_report("twice");
    ASSERT_TRUE(report);
    EXPECT_TRUE((*report)["ua"].get<std::string>().ends_with("KIRUClient/0.2.0"));
    EXPECT_EQ((*report)["twice"], json::parse(R"({"listeners":0,"samePrint":true,"calls":["open_external_url"]})"));
    // Without the client's user agent: no listener, and print is the page's own at once.
    EXPECT_EQ((*report)["outside"],
              json::parse(R"({"listeners":0,"wrapped":true,"calls":[],"printedAtOnce":1})"));
    // With it: the link listener, and print through print_page, then the page's own.
    EXPECT_EQ((*report)["control"],
              json::parse(R"({"listeners":1,"calls":["print_page"],"printedAtOnce":0,"printedAfterReply":1})"));
}

}  // namespace
}  // namespace e2e

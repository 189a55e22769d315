// The real client after a forced update from its version interface: the
// stored record, the update window as the X server and an assistive tool see
// it, the lock on the main window's page, and how closing either window ends
// or keeps the client.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <regex>

#include "accessibility.h"
#include "client_session.h"
#include "version_site.h"
#include "x_input.h"

namespace e2e {
namespace {

constexpr Timeout kStartTimeout = 60s;
constexpr Timeout kEventTimeout = 30s;
constexpr const char* kUpdateTitle = "发现新版本";

// The forced update of the tests: no title, an empty content, a button title
// of its own and an installer address with blanks around it.
std::string forced_reply(const LoopbackServer& site) {
    return nlohmann::json{{"success", true},
                          {"data",
                           {{"force_update", true},
                            {"content", ""},
                            {"button_title", "升级"},
                            {"download", {{"windows", "  " + site.url("/files/KIRU-setup.exe") + " \t"}}}}}}
        .dump();
}

// Page helpers for the main window: waiting for the lock and describing it.
constexpr const char* kLockHelpers = R"JS(
function lockState() {
  return {flag: window.__kiruUpdateLock === true,
          style: document.getElementById('__kiru-update-lock-style') !== null};
}
async function lockArrived() {
  while (!window.__kiruUpdateLock) await new Promise(function (done) { setTimeout(done, 20); });
}
)JS";

struct ForcedRun {
    SiteRun run;
    WindowId main = 0;
    WindowId update = 0;

    [[nodiscard]] ClientSession& session() const { return *run.session; }
    [[nodiscard]] const std::string& display() const { return run.session->x().display(); }
    std::optional<nlohmann::json> wait_for_phase(const std::string& phase) const {
        auto report = session().site().wait_for_report([&](const nlohmann::json& j) { return j["phase"] == phase; },
                                                       kEventTimeout + kStartTimeout);
        EXPECT_TRUE(report.has_value()) << "no report " << phase << "\n" << session().client().transcript();
        return report;
    }
};

// Launches the client on a main page with `body` and `script`, answers its
// version check with the forced update and finds both windows once the
// main page has reported the lock ("locked"). `more_routes` adds the page's
// other routes; the update waits for the step `update_held_until`.
ForcedRun start_forced_run(const std::string& body, const std::string& script, Environment extra_env = {},
                           const std::function<void(SiteRun&)>& more_routes = {},
                           const std::string& update_held_until = "page-shown") {
    ForcedRun forced{start_site_run()};
    if (!forced.run.session) return forced;
    LoopbackServer& site = forced.session().site();
    if (more_routes) more_routes(forced.run);
    // The update arrives while the main window shows its page, not before:
    // the lock goes into the document that is current then.
    serve_version_reply(site, *forced.run.steps, {200, forced_reply(site)}, update_held_until);
    site.page("/", command_page(site, body, std::string(kLockHelpers) + "kiruReport({phase: 'shown'});\n" + script));
    if (!launch_client(forced.run, site.url("/"), std::move(extra_env))) return forced;
    if (!forced.wait_for_phase("shown")) return forced;
    forced.run.steps->release("page-shown");
    if (!forced.wait_for_phase("locked")) return forced;

    const pid_t pid = forced.session().client().pid();
    EXPECT_TRUE(wait_until(
        [&] {
            const auto windows = windows_of_process(forced.display(), pid);
            for (const WindowId w : windows) {
                if (window_title(forced.display(), w) == kUpdateTitle)
                    forced.update = w;
                else
                    forced.main = w;
            }
            return windows.size() == 2 && forced.update != 0 && forced.main != 0;
        },
        kEventTimeout))
        << "no update window beside the main window\n" << forced.session().client().transcript();
    return forced;
}

// The update window's size once it is `width` x `height`, or the last one seen.
std::string wait_for_size(const ForcedRun& forced, int width, int height) {
    std::optional<WindowGeometry> g;
    wait_until(
        [&] {
            g = window_geometry(forced.display(), forced.update);
            return g && g->width == width && g->height == height;
        },
        kEventTimeout);
    return g ? std::to_string(g->width) + " x " + std::to_string(g->height) : "no window";
}

bool wait_until_active(const ForcedRun& forced, WindowId window) {
    return wait_until([&] { return active_window(forced.display()) == window; }, kEventTimeout);
}

// What a picture of the update window shows of the update page's button, a
// gradient from #0ea5e9 to #0284c7 with white text. Only colours are
// counted: the glyphs' shapes and widths depend on the machine's fonts.
struct ButtonPicture {
    int accent_pixels = 0;
    int white_inside = 0;  // white pixels between a row's first and last accent pixel
};

// ImageMagick writes the picture as text, one pixel a line, so no image decoder is needed.
ButtonPicture picture_of_button(const ForcedRun& forced) {
    const auto picture = forced.session().home().root() / "update-window.txt";
    const auto taken = screenshot_window(forced.display(), forced.update, picture);
    if (!taken) return {};
    std::ifstream in(picture);
    std::string header;
    std::getline(in, header);
    std::smatch m;
    if (!std::regex_search(header, m, std::regex(R"(enumeration: (\d+),(\d+),(\d+))"))) return {};
    const int width = std::stoi(m[1]);
    const int height = std::stoi(m[2]);
    const double scale = 255.0 / std::stoi(m[3]);
    enum Kind : char { Other, Accent, White };
    std::vector<Kind> kinds(static_cast<size_t>(width * height), Other);
    const std::regex pixel(R"(^(\d+),(\d+): \((\d+),(\d+),(\d+))");
    for (std::string line; std::getline(in, line);) {
        if (!std::regex_search(line, m, pixel)) continue;
        const double r = std::stoi(m[3]) * scale;
        const double g = std::stoi(m[4]) * scale;
        const double b = std::stoi(m[5]) * scale;
        Kind kind = Other;
        if (r < 40 && g >= 110 && g <= 185 && b >= 180) kind = Accent;
        if (r > 235 && g > 235 && b > 235) kind = White;
        kinds[static_cast<size_t>(std::stoi(m[2]) * width + std::stoi(m[1]))] = kind;
    }
    ButtonPicture out;
    for (int y = 0; y < height; ++y) {
        const auto row = kinds.begin() + y * width;
        const auto accents = std::count(row, row + width, Accent);
        out.accent_pixels += static_cast<int>(accents);
        if (accents < 200) continue;
        const auto first = std::find(row, row + width, Accent);
        const auto last = std::find(std::make_reverse_iterator(row + width), std::make_reverse_iterator(row), Accent);
        out.white_inside += static_cast<int>(std::count(first, last.base(), White));
    }
    return out;
}

// The update window's page as an assistive tool reads it: its heading and its
// buttons, each named by the text it shows.
struct UpdatePageText {
    std::vector<std::string> headings;
    std::vector<std::string> buttons;  // those on the screen
    std::string error;
};

UpdatePageText update_page_text(const ForcedRun& forced) {
    auto tree = accessible_tree(forced.session().desktop_environment(), forced.session().client().pid());
    if (!tree) return {.headings = {}, .buttons = {}, .error = tree.error().message};
    UpdatePageText text;
    for (const auto& frame : accessibles_with_role(*tree, "frame")) {
        if (frame["name"] != kUpdateTitle) continue;
        for (const auto& heading : accessibles_with_role(frame, "heading")) text.headings.push_back(heading["name"]);
        for (const auto& button : accessibles_with_role(frame, "push button")) {
            if (button["showing"] == true) text.buttons.push_back(button["name"]);
        }
    }
    return text;
}

TEST(UpdateWindowTest, AForcedUpdateStoresItsRecordAndShowsTheUpdateWindowThatResizeCommandsResize) {
    const std::string script = R"JS(
(async function () {
  await lockArrived();
  const info = await kiruCall('get_update_info');
  kiruReport({phase: 'locked', info: info.err !== undefined ? info.err : JSON.stringify(info.ok)});
  await kiruStep('grow');
  kiruReport({phase: 'grown', reply: await kiruCall('resize_update_window', {withProgress: true})});
  await kiruStep('shrink');
  kiruReport({phase: 'shrunk', reply: await kiruCall('resize_update_window', {withProgress: false})});
})();
)JS";
    ForcedRun forced = start_forced_run("", script, accessibility_bridge_on());
    ASSERT_NE(forced.update, 0u);
    const auto locked = forced.wait_for_phase("locked");
    ASSERT_TRUE(locked);
    EXPECT_EQ((*locked)["info"], R"({"title":"发现新版本","content":"","button_title":"升级"})");

    const auto geometry = window_geometry(forced.display(), forced.update);
    ASSERT_TRUE(geometry.has_value());
    // Centred on the 1920 x 1080 screen.
    EXPECT_EQ(geometry->width, 400);
    EXPECT_EQ(geometry->height, 220);
    EXPECT_EQ(geometry->x, (1920 - 400) / 2);
    EXPECT_EQ(geometry->y, (1080 - 220) / 2);
    EXPECT_EQ(frame_extents(forced.display(), forced.update), (std::array<long, 4>{0, 0, 0, 0}))
        << "the window manager framed the update window";
    const auto states = window_states(forced.display(), forced.update);
    EXPECT_NE(std::ranges::find(states, "_NET_WM_STATE_ABOVE"), states.end());
    EXPECT_TRUE(wait_until_active(forced, forced.update));
    // The page shows its own button text first, then the reply's.
    UpdatePageText text;
    EXPECT_TRUE(wait_until(
        [&] {
            text = update_page_text(forced);
            return text.buttons == std::vector<std::string>{"升级"};
        },
        kEventTimeout, 200ms))
        << "the update window does not show the reply's button: headings "
        << nlohmann::json(text.headings).dump() << ", buttons " << nlohmann::json(text.buttons).dump() << " "
        << text.error;
    EXPECT_EQ(text.headings, std::vector<std::string>{kUpdateTitle});
    // And it is on the screen: the button's gradient with its text painted in white.
    ButtonPicture button;
    EXPECT_TRUE(wait_until(
        [&] {
            button = picture_of_button(forced);
            return button.accent_pixels > 5000 && button.white_inside > 0;
        },
        kEventTimeout, 200ms))
        << "the update page's button is not on the screen: " << button.accent_pixels << " accent pixels, "
        << button.white_inside << " white pixels on it";

    forced.run.steps->release("grow");
    const auto grown = forced.wait_for_phase("grown");
    ASSERT_TRUE(grown);
    EXPECT_EQ((*grown)["reply"], nlohmann::json({{"ok", nullptr}}));
    EXPECT_EQ(wait_for_size(forced, 400, 248), "400 x 248");

    forced.run.steps->release("shrink");
    const auto shrunk = forced.wait_for_phase("shrunk");
    ASSERT_TRUE(shrunk);
    EXPECT_EQ((*shrunk)["reply"], nlohmann::json({{"ok", nullptr}}));
    EXPECT_EQ(wait_for_size(forced, 400, 220), "400 x 220");
}

// Key events sent to a window are core X events, which GTK reads only with
// its core-device mode on.
Environment core_device_events() { return Environment().set("GDK_CORE_DEVICE_EVENTS", "1"); }

// A main page with a big button and a text field. It reports each click
// (counted, with its target and whether the button saw it) and each key
// (whether its keydown was default-prevented and what the field then holds),
// first with the lock on and, after the step "reload", in a reloaded page.
constexpr const char* kInputBody =
    "<button id=\"target\" style=\"position:fixed;left:0;top:0;width:600px;height:300px\">target</button>"
    "<input id=\"field\" autocomplete=\"off\" style=\"position:fixed;left:0;top:400px\">";
constexpr const char* kInputScript = R"JS(
var reloaded = window.name === 'reloaded';
var buttonHit = false;
var keyPrevented = null;
var clicks = 0;
var field = document.getElementById('field');
document.getElementById('target').addEventListener('click', function () { buttonHit = true; });
window.addEventListener('click', function (event) {
  kiruReport({phase: 'click', reloaded: reloaded, n: ++clicks, target: event.target.tagName, buttonHit: buttonHit});
  buttonHit = false;
});
window.addEventListener('keydown', function (event) { keyPrevented = event.defaultPrevented; });
window.addEventListener('keyup', function (event) {
  kiruReport({phase: 'key', reloaded: reloaded, key: event.key, prevented: keyPrevented, value: field.value});
});
(async function () {
  if (reloaded) {
    field.focus();
    kiruReport(Object.assign({phase: 'reloaded'}, lockState()));
    return;
  }
  await lockArrived();
  field.focus();
  kiruReport(Object.assign({phase: 'locked'}, lockState()));
  await kiruStep('reload');
  window.name = 'reloaded';
  location.reload();
})();
)JS";

std::optional<nlohmann::json> wait_for(const ForcedRun& forced, const std::string& phase, bool reloaded, int n = 0) {
    auto report = forced.session().site().wait_for_report(
        [&](const nlohmann::json& j) {
            return j["phase"] == phase && j["reloaded"] == reloaded && (n == 0 || j["n"] == n);
        },
        kEventTimeout);
    EXPECT_TRUE(report.has_value()) << "no report " << phase << (reloaded ? " after the reload" : "")
                                    << "; reports: " << nlohmann::json(forced.session().site().reports()).dump()
                                    << "\n" << forced.session().client().transcript();
    return report;
}

// A key sent to the main window and real clicks on its button: `locked`
// says what each must do. Each click makes the window manager focus the main
// window before the page sees the click, and the focus goes on to the update window.
void expect_input_on_main_page(const ForcedRun& forced, bool reloaded, bool locked) {
    ASSERT_TRUE(send_keys_to_window(forced.display(), forced.main, "a").ok());
    const auto key = wait_for(forced, "key", reloaded);
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)["key"], "a");
    EXPECT_EQ((*key)["prevented"], locked);
    EXPECT_EQ((*key)["value"], locked ? "" : "a");

    for (const int n : {1, 2}) {
        ASSERT_TRUE(click_in_window(forced.display(), forced.main, 100, 100).ok());
        const auto click = wait_for(forced, "click", reloaded, n);
        ASSERT_TRUE(click);
        EXPECT_EQ((*click)["target"], locked ? "BODY" : "BUTTON") << "click " << n;
        EXPECT_EQ((*click)["buttonHit"], !locked) << "click " << n;
        EXPECT_TRUE(wait_until_active(forced, forced.update)) << "click " << n << " left the main window in front";
    }
}

// How the main window's document is still on its way when the update window
// comes up. `routes` serves the site's "/" so that `page` arrives only once
// the step "update-shown" is released; the update waits for the step
// `update_held_until`, when one is named.
struct ArrivingDocument {
    std::string name;
    std::function<void(SiteRun&, const std::string& page)> routes;
    std::string update_held_until;
};

// Bytes that a document can commit with and still have no element: a
// comment, long enough that the web view does not wait for more to sniff.
std::string first_bytes_without_an_element() { return "<!--" + std::string(4096, 'x') + "-->"; }

const ArrivingDocument kArrivingDocuments[] = {
    {"FirstDocument",
     [](SiteRun& run, const std::string& page) {
         run.session->site().get("/", [page, shown = run.steps->waiter("update-shown")](const httplib::Request&,
                                                                                         httplib::Response& res) {
             if (!shown()) return;
             res.set_content(page, "text/html; charset=utf-8");
         });
     },
     ""},
    // The main page has gone on to another one, which the site has not answered
    // yet. It goes there through a redirect, which the client is asked to
    // allow after it has learnt that the load started.
    {"NavigationNotCommitted",
     [](SiteRun& run, const std::string& page) {
         LoopbackServer& site = run.session->site();
         site.page("/", "<!doctype html><script>location.href = '/hop';</script>");
         site.get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/next"); });
         site.get("/next", [page, requested = run.steps->releaser("next-requested"),
                            shown = run.steps->waiter("update-shown")](const httplib::Request&,
                                                                       httplib::Response& res) {
             requested();
             if (!shown()) return;
             res.set_content(page, "text/html; charset=utf-8");
         });
     },
     "next-requested"},
    {"CommittedWithoutAnElement",
     [](SiteRun& run, const std::string& page) {
         run.session->site().get("/", [page, sent = run.steps->releaser("first-bytes"),
                                       shown = run.steps->waiter("update-shown")](const httplib::Request&,
                                                                                  httplib::Response& res) {
             // Of a known length, so that the server sends it as it is, not compressed as one piece.
             const std::string first = first_bytes_without_an_element();
             res.set_content_provider(first.size() + page.size(), "text/html; charset=utf-8",
                                      [first, page, sent, shown](size_t, size_t, httplib::DataSink& sink) {
                                          if (!sink.write(first.data(), first.size())) return false;
                                          sent();
                                          return shown() && sink.write(page.data(), page.size());
                                      });
         });
     },
     "first-bytes"},
};

void PrintTo(const ArrivingDocument& document, std::ostream* out) { *out << document.name; }

class ArrivingDocumentTest : public ::testing::TestWithParam<ArrivingDocument> {};

// The lock waits for the document on its way rather than going into the one
// it replaces, or into one that has no element to hold it yet.
TEST_P(ArrivingDocumentTest, AnUpdateShownBeforeTheMainPageIsThereLocksThatPage) {
    SiteRun run = start_site_run();
    ASSERT_TRUE(run.session);
    LoopbackServer& site = run.session->site();
    serve_version_reply(site, *run.steps, {200, forced_reply(site)}, GetParam().update_held_until);
    const std::string page = command_page(
        site, "", std::string(kLockHelpers) + "lockArrived().then(function () { kiruReport({phase: 'locked', lock: lockState()}); });");
    GetParam().routes(run, page);
    ASSERT_TRUE(launch_client(run, site.url("/")));
    const std::string& display = run.session->x().display();
    const pid_t pid = run.session->client().pid();
    ASSERT_TRUE(wait_until(
        [&] {
            for (const WindowId w : windows_of_process(display, pid)) {
                if (window_title(display, w) == kUpdateTitle) return true;
            }
            return false;
        },
        kStartTimeout))
        << run.session->client().transcript();
    run.steps->release("update-shown");
    const auto locked = site.wait_for_report([](const nlohmann::json& j) { return j["phase"] == "locked"; },
                                             kEventTimeout);
    ASSERT_TRUE(locked) << "the page that arrived after the update was shown is not locked\n"
                        << run.session->client().transcript();
    EXPECT_EQ((*locked)["lock"], (nlohmann::json{{"flag", true}, {"style", true}}));
}

INSTANTIATE_TEST_SUITE_P(Documents, ArrivingDocumentTest, ::testing::ValuesIn(kArrivingDocuments),
                         [](const auto& param_info) { return param_info.param.name; });

// The lock as the page reports it, then keys and clicks that do nothing.
void expect_locked_main_page(const ForcedRun& forced) {
    const auto locked = forced.wait_for_phase("locked");
    ASSERT_TRUE(locked);
    EXPECT_EQ((*locked)["flag"], true);
    EXPECT_EQ((*locked)["style"], true);
    ASSERT_TRUE(wait_until_active(forced, forced.update));
    expect_input_on_main_page(forced, false, true);
}

TEST(UpdateWindowTest, TheLockedMainPageIgnoresKeysAndClicksAndHandsItsFocusToTheUpdateWindow) {
    ForcedRun forced = start_forced_run(kInputBody, kInputScript, core_device_events());
    ASSERT_NE(forced.update, 0u);
    expect_locked_main_page(forced);
}

// A tall page with an image that the site never sends: the page is shown and
// its scripts run, but its load does not end while the test runs. It reports
// how far it is when the lock comes, and each wheel with whether it was blocked.
constexpr const char* kHeldImageBody =
    "<img src=\"/held.png\" width=\"10\" height=\"10\"><div style=\"height:5000px\"></div>";
constexpr const char* kHeldImageScript = R"JS(
lockArrived().then(function () {
  kiruReport({phase: 'lock-seen', readyState: document.readyState, imageComplete: document.images[0].complete});
});
window.addEventListener('wheel', function (event) {
  setTimeout(function () {
    kiruReport({phase: 'wheel', prevented: event.defaultPrevented, scrollY: window.scrollY});
  }, 0);
});
)JS";

TEST(UpdateWindowTest, TheMainPageIsLockedWhileAnImageOfItIsStillOnItsWay) {
    std::shared_ptr<const std::atomic<bool>> image_let_go;
    ForcedRun forced = start_forced_run(
        std::string(kInputBody) + kHeldImageBody, std::string(kInputScript) + kHeldImageScript, core_device_events(),
        [&](SiteRun& run) {
            image_let_go = serve_held_request(run.session->site(), *run.steps, "/held.png", "image-pending");
        },
        "image-pending");
    ASSERT_NE(forced.update, 0u);
    const auto seen = forced.wait_for_phase("lock-seen");
    ASSERT_TRUE(seen);
    EXPECT_EQ((*seen)["readyState"], "interactive");
    EXPECT_EQ((*seen)["imageComplete"], false);
    ASSERT_NO_FATAL_FAILURE(expect_locked_main_page(forced));
    // Button 5 is the wheel turned down.
    ASSERT_TRUE(click_in_window(forced.display(), forced.main, 100, 100, 5).ok());
    const auto wheel = forced.wait_for_phase("wheel");
    ASSERT_TRUE(wheel);
    EXPECT_EQ((*wheel)["prevented"], true);
    EXPECT_EQ((*wheel)["scrollY"], 0);
    EXPECT_FALSE(*image_let_go) << "the site let the image go before the checks were done";
}

TEST(UpdateWindowTest, AReloadOfTheMainPageRemovesTheLockButFocusStillGoesToTheUpdateWindow) {
    ForcedRun forced = start_forced_run(kInputBody, kInputScript, core_device_events());
    ASSERT_NE(forced.update, 0u);
    forced.run.steps->release("reload");
    const auto reloaded = forced.wait_for_phase("reloaded");
    ASSERT_TRUE(reloaded);
    EXPECT_EQ((*reloaded)["flag"], false);
    EXPECT_EQ((*reloaded)["style"], false);
    ASSERT_TRUE(wait_until_active(forced, forced.update));
    expect_input_on_main_page(forced, true, false);
    EXPECT_EQ(windows_of_process(forced.display(), forced.session().client().pid()).size(), 2u);
}

TEST(UpdateWindowTest, ACloseRequestToTheUpdateWindowEndsTheClientWithCodeZero) {
    ForcedRun forced = start_forced_run("", "lockArrived().then(function () { kiruReport({phase: 'locked'}); });");
    ASSERT_NE(forced.update, 0u);
    // It offers no close to the window manager, so the request goes to it straight.
    ASSERT_TRUE(send_delete_window(forced.display(), forced.update).ok());
    const auto status = forced.session().client().wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the client still runs with both windows\n"
                                    << forced.session().client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

TEST(UpdateWindowTest, ClosingTheMainWindowLeavesTheClientRunningWithTheUpdateWindow) {
    ForcedRun forced = start_forced_run("", "lockArrived().then(function () { kiruReport({phase: 'locked'}); });");
    ASSERT_NE(forced.update, 0u);
    const pid_t pid = forced.session().client().pid();
    ASSERT_TRUE(request_window_close(forced.display(), forced.main).ok());
    ASSERT_TRUE(wait_until([&] { return windows_of_process(forced.display(), pid).size() == 1; }, kEventTimeout))
        << forced.session().client().transcript();
    EXPECT_EQ(windows_of_process(forced.display(), pid), std::vector<WindowId>{forced.update});
    // The event loop still answers the window manager's ping.
    EXPECT_TRUE(ping_window(forced.display(), forced.update, kEventTimeout));
    EXPECT_FALSE(forced.session().client().wait_exit(0ms).has_value());

    ASSERT_TRUE(send_delete_window(forced.display(), forced.update).ok());
    const auto status = forced.session().client().wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << forced.session().client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

}  // namespace
}  // namespace e2e

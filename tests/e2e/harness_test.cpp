// Proves the end-to-end harness on real children, a real X server, a real
// loopback server and GIO's real default-handler lookup.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>

#include "accessibility.h"
#include "default_handler.h"
#include "loopback_server.h"
#include "process.h"
#include "run_tool.h"
#include "session_bus.h"
#include "temp_home.h"
#include "tool_paths.h"
#include "x_input.h"
#include "x_server.h"
#include "x_windows.h"

namespace e2e {
namespace {

// For every wait on something that will happen: far above what a busy
// machine takes for it. Only the waits that must see nothing are short.
constexpr Timeout kPatience = 30s;

// Records a failed spawn as a non-fatal test failure carrying the spawn's error message, and
// returns null in that case. Every caller therefore checks the pointer with ASSERT_TRUE before
// using it. On success the process is moved out of the result.
std::unique_ptr<Process> spawn_or_fail(SpawnOptions options) {
    auto spawned = Process::spawn(std::move(options));
    EXPECT_TRUE(spawned.ok()) << spawned.error().message;
    return spawned.ok() ? std::move(*spawned) : nullptr;
}

// Runs the script with /bin/sh -c under the minimal environment and with no extra inherited
// descriptors. Inside the script $$ is the shell's own pid, which the signal test uses to make the
// shell kill itself.
std::unique_ptr<Process> shell(const std::string& script) {
    return spawn_or_fail({.executable = "/bin/sh", .args = {"-c", script}, .env = Environment::minimal(),
                          .inherited_fds = {}});
}

// Each round builds its own home and server, so the bare round and the Openbox round share
// nothing. The xdpyinfo output must report the requested 1920x1080 screen. window_manager_running
// must be true in the Openbox round and false in the bare one.
TEST(XServerTest, StartsAScreenThatClientsCanUseWithOrWithoutWindowManager) {
    for (const auto wm : {WindowManager::None, WindowManager::Openbox}) {
        auto home = TempHome::create();
        ASSERT_TRUE(home.ok()) << home.error().message;
        auto server = XServer::start({.screen = "1920x1080x24", .window_manager = wm,
                                      .env = Environment::minimal().merge((*home)->environment())});
        ASSERT_TRUE(server.ok()) << server.error().message;
        // xdpyinfo gets only the server's own environment, so the check also proves that
        // environment is enough for a client to reach the display.
        auto info = run_tool(paths::xdpyinfo(), {}, (*server)->environment());
        ASSERT_TRUE(info.ok()) << info.error().message;
        EXPECT_NE(info->find("dimensions:    1920x1080 pixels"), std::string::npos) << *info;
        EXPECT_EQ(window_manager_running((*server)->display()), wm == WindowManager::Openbox);
    }
}

// Both servers are alive at the same time, so the second must choose a display that the first does
// not already hold.
TEST(XServerTest, TwoServersTakeDifferentDisplays) {
    auto first = XServer::start();
    auto second = XServer::start();
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(second.ok()) << second.error().message;
    EXPECT_NE((*first)->display(), (*second)->display());
}

// The script writes one line to standard output, one to standard error and a last fragment with no
// newline, then exits with 3. Exit and end of output are awaited separately before lines() is
// read, and the fragment must still count as a third line. The order between the two streams is
// not fixed, so each expected pair is searched for instead of compared by position.
TEST(ProcessTest, CapturesBothStreamsLineByLineAndTheExitCode) {
    auto child = shell("echo first; echo second >&2; printf 'no newline'; exit 3");
    ASSERT_TRUE(child);
    const auto status = child->wait_exit(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited_with(3)) << status->describe();
    ASSERT_TRUE(child->wait_for_output_end(kPatience));
    const auto lines = child->lines();
    ASSERT_EQ(lines.size(), 3u) << child->transcript();
    std::vector<std::pair<Stream, std::string>> seen;
    for (const auto& l : lines) seen.emplace_back(l.stream, l.text);
    EXPECT_NE(std::ranges::find(seen, std::pair{Stream::Out, std::string("first")}), seen.end());
    EXPECT_NE(std::ranges::find(seen, std::pair{Stream::Err, std::string("second")}), seen.end());
    EXPECT_NE(std::ranges::find(seen, std::pair{Stream::Out, std::string("no newline")}), seen.end());
}

// Reading from /dev/null returns at once at end of file, so "ready" comes right after. exec then
// turns the shell into sleep under the same pid, so the child is still running. The 200 ms wait
// for a line that never comes must return nullopt, and the 100 ms wait_exit must find no exit.
TEST(ProcessTest, WaitForLineFindsALineThatComesLaterAndTimesOutOnOneThatNeverDoes) {
    auto child = shell("read never < /dev/null; echo ready; exec sleep 30");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait_for_line("ready", kPatience), "ready");
    EXPECT_EQ(child->wait_for_line([](const std::string& l) { return l == "absent"; }, 200ms), std::nullopt);
    EXPECT_EQ(child->wait_exit(100ms), std::nullopt);
}

// Each script makes the shell send the signal to itself. The status must report that signal
// through killed_by and must not pass as an exit with code 0.
TEST(ProcessTest, TellsDeathBySignalFromAnExitCode) {
    struct Case {
        std::string script;
        int signal;
    };
    for (const auto& c : {Case{"kill -KILL $$", SIGKILL}, Case{"kill -SEGV $$", SIGSEGV}}) {
        auto child = shell(c.script);
        ASSERT_TRUE(child);
        const auto status = child->wait_exit(kPatience);
        ASSERT_TRUE(status.has_value()) << c.script;
        EXPECT_TRUE(status->killed_by(c.signal)) << c.script << ": " << status->describe();
        EXPECT_FALSE(status->exited_with(0));
    }
}

// Waiting for "started" first makes sure the shell has run before stop(). exec lets sleep keep the
// shell's pid, so the terminate signal reaches sleep itself and the status must say it was killed
// by SIGTERM.
TEST(ProcessTest, StopEndsARunningChildByTerminateAndReapsIt) {
    auto child = shell("echo started; exec sleep 30");
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait_for_line("started", kPatience));
    const pid_t pid = child->pid();
    EXPECT_TRUE(child->stop().killed_by(SIGTERM));
    // Reaped: the pid no longer names a child of ours.
    EXPECT_EQ(::kill(pid, 0), -1);
}

// env prints its environment one variable per line. The probe value, with a space and a second
// '=', must come through unchanged. The display, session bus and runtime dir variables must be
// absent, since the child gets only Environment::minimal() plus the probe. Output has ended before
// the searches, so a 0 ms wait only looks at lines already read.
TEST(ProcessTest, ChildGetsExactlyTheGivenEnvironment) {
    auto child = spawn_or_fail({.executable = "/usr/bin/env", .args = {},
                                .env = Environment::minimal().set("KIRU_PROBE", "a b=c"), .inherited_fds = {}});
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->wait_exit(kPatience).has_value());
    ASSERT_TRUE(child->wait_for_output_end(kPatience));
    EXPECT_TRUE(child->wait_for_line("KIRU_PROBE=a b=c", 0ms).has_value()) << child->transcript();
    for (const char* leaked : {"DISPLAY=", "DBUS_SESSION_BUS_ADDRESS=", "XDG_RUNTIME_DIR="})
        EXPECT_FALSE(child->wait_for_line([leaked](const std::string& l) { return l.starts_with(leaked); }, 0ms))
            << leaked;
}

// The spawn must fail at once, and its error message must name the path that was asked for.
TEST(ProcessTest, SpawnOfAMissingProgramIsAnError) {
    auto spawned = Process::spawn({.executable = "/nonexistent/kiru", .args = {}, .env = Environment::minimal(),
                                   .inherited_fds = {}});
    ASSERT_FALSE(spawned.ok());
    EXPECT_NE(spawned.error().message.find("/nonexistent/kiru"), std::string::npos);
}

// "/hello" is registered as a page and "/missing" is not; the second gets 404 but must still be
// recorded. The query's second value is percent-encoded UTF-8 and must be stored decoded as 中. The
// header is looked up in lower case though the client sent "User-Agent", so header() has to match
// names without regard to case.
TEST(LoopbackServerTest, RecordsEveryRequestWithItsQueryAndHeaders) {
    auto server = LoopbackServer::start();
    ASSERT_TRUE(server.ok()) << server.error().message;
    (*server)->page("/hello", "<p>hi</p>");
    httplib::Client client("127.0.0.1", (*server)->port());
    auto page = client.Get("/hello?x=1&y=%E4%B8%AD", {{"User-Agent", "probe-agent/1"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->body, "<p>hi</p>");
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
    auto missing = client.Get("/missing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    auto seen = (*server)->wait_for_request([](const RecordedRequest& r) { return r.path == "/hello"; }, kPatience);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->method, "GET");
    EXPECT_EQ(seen->header("user-agent"), "probe-agent/1");
    EXPECT_EQ(seen->query.find("x")->second, "1");
    EXPECT_EQ(seen->query.find("y")->second, "中");
    EXPECT_TRUE((*server)->wait_for_request([](const RecordedRequest& r) { return r.path == "/missing"; }, kPatience));
}

// Reports come as POSTs to /__report with a text/plain body. A body that is not JSON gets 400 and
// is not kept; a JSON body gets 204 and Access-Control-Allow-Origin "*", which lets pages of any
// origin post. After both posts reports() must hold exactly the one good report, and a wait for a
// report that never came must give up after 100 ms. The report script that pages embed must
// contain the server's own /__report address.
TEST(LoopbackServerTest, KeepsTheJsonReportsOfPagesAndRefusesOthers) {
    auto server = LoopbackServer::start();
    ASSERT_TRUE(server.ok()) << server.error().message;
    httplib::Client client("127.0.0.1", (*server)->port());
    auto bad = client.Post("/__report", "not json", "text/plain");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    auto good = client.Post("/__report", R"({"ua":"x KIRUClient/0.2.0","n":1})", "text/plain");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 204);
    EXPECT_EQ(good->get_header_value("Access-Control-Allow-Origin"), "*");

    auto report = (*server)->wait_for_report([](const nlohmann::json& j) { return j.contains("ua"); }, kPatience);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ((*report)["n"], 1);
    EXPECT_EQ((*server)->reports().size(), 1u);
    EXPECT_FALSE((*server)->wait_for_report([](const nlohmann::json& j) { return j.contains("other"); }, 100ms));
    EXPECT_NE((*server)->report_script().find((*server)->url("/__report")), std::string::npos);
}

TEST(LoopbackServerTest, ASecondLoopbackAddressGivesAnotherOrigin) {
    auto site = LoopbackServer::start("127.0.0.1");
    auto other = LoopbackServer::start("127.0.0.2");
    ASSERT_TRUE(site.ok()) << site.error().message;
    ASSERT_TRUE(other.ok()) << other.error().message;
    EXPECT_EQ((*other)->origin(), "http://127.0.0.2:" + std::to_string((*other)->port()));
    (*other)->page("/", "other");
    httplib::Client client("127.0.0.2", (*other)->port());
    auto res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "other");
    EXPECT_TRUE((*site)->requests().empty());
}

// The bus socket must lie in the temp home's runtime dir. gdbus calls the bus daemon's own GetId
// method; its printed reply is a tuple starting with "('", which is all the check looks for.
// Environment(env) makes a copy, so merging the bus variables leaves env as it was.
TEST(SessionBusTest, ChildrenReachThePrivateBus) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok()) << home.error().message;
    const auto env = Environment::minimal().merge((*home)->environment());
    auto bus = SessionBus::start(**home);
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    EXPECT_TRUE((*bus)->address().starts_with("unix:path=" + (*home)->runtime_dir().string())) << (*bus)->address();
    auto reply = run_tool(paths::gdbus(),
                          {"call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"},
                          Environment(env).merge((*bus)->environment()));
    ASSERT_TRUE(reply.ok()) << reply.error().message;
    EXPECT_NE(reply->find("('"), std::string::npos) << *reply;
}

// The inner scope destroys the TempHome, after which its root must be gone. While it lives, HOME
// must be the root and the four XDG folders must exist. The runtime dir must carry owner
// permissions only; the mask with perms::all drops the other bits before comparing. GDK_BACKEND
// must be x11 so GTK children use the X server.
TEST(TempHomeTest, GivesFreshFoldersAndRemovesThem) {
    std::filesystem::path root;
    {
        auto home = TempHome::create();
        ASSERT_TRUE(home.ok()) << home.error().message;
        root = (*home)->root();
        const auto env = (*home)->environment().variables();
        EXPECT_EQ(env.at("HOME"), root.string());
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            EXPECT_TRUE(std::filesystem::is_directory(env.at(name))) << name;
        EXPECT_EQ(std::filesystem::status((*home)->runtime_dir()).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all);
        EXPECT_EQ(env.at("GDK_BACKEND"), "x11");
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

// The handler is installed for the https, http and mailto schemes and for folders. gio open then
// runs once per case with the private session bus in its environment, and the handler's record
// grows by one line per open.
TEST(RecordingHandlerTest, GioLaunchesItAsTheDefaultForSchemesAndFolders) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok()) << home.error().message;
    auto types = scheme_handler_types({"https", "http", "mailto"});
    types.push_back("inode/directory");
    auto handler = RecordingHandler::install(**home, types);
    ASSERT_TRUE(handler.ok()) << handler.error().message;
    const auto env = Environment::minimal().merge((*home)->environment());
    auto bus = SessionBus::start(**home);
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    const auto folder = (*home)->root() / "Downloads";
    std::filesystem::create_directories(folder);

    struct Case {
        std::string opened;
        std::string recorded;
    };
    const std::vector<Case> cases{
        {"https://127.0.0.1:1/x", "https://127.0.0.1:1/x"},
        {"http://127.0.0.1:1/y?q=1&r=%20", "http://127.0.0.1:1/y?q=1&r=%20"},
        {"mailto:someone@kiru.example", "mailto:someone@kiru.example"},
        // GIO hands a local folder over as its path.
        {folder.string(), folder.string()},
    };
    // The wait is for a running total: case i needs i + 1 recorded lines. For example, the third
    // case (i = 2) waits for three lines, and its last line must be the mailto address.
    for (size_t i = 0; i < cases.size(); ++i) {
        auto opened = run_tool(paths::gio(), {"open", cases[i].opened}, Environment(env).merge((*bus)->environment()));
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        auto lines = handler->wait_for_lines(i + 1, kPatience);
        ASSERT_TRUE(lines.has_value()) << cases[i].opened;
        EXPECT_EQ(lines->back(), cases[i].recorded);
    }
}

// Every test of this suite gets a fresh home, a 1920x1080 server with or without Openbox, and a
// running probe. A failed ASSERT in SetUp stops the test before its body runs. The window is
// looked up by _NET_WM_PID only after the probe prints "mapped", and the first window found is
// kept.
class ProbeWindowTest : public ::testing::TestWithParam<WindowManager> {
protected:
    void SetUp() override {
        auto made = TempHome::create();
        ASSERT_TRUE(made.ok()) << made.error().message;
        home = std::move(*made);
        const auto env = Environment::minimal().merge(home->environment());
        auto started = XServer::start({.screen = "1920x1080x24", .window_manager = GetParam(), .env = env});
        ASSERT_TRUE(started.ok()) << started.error().message;
        x = std::move(*started);
        probe = spawn_or_fail({.executable = paths::probe_window(), .args = {},
                               .env = Environment(env).merge(x->environment()), .inherited_fds = {}});
        ASSERT_TRUE(probe);
        ASSERT_TRUE(probe->wait_for_line("mapped", kPatience)) << probe->transcript();
        auto found = wait_for_window_of_process(x->display(), probe->pid(), kPatience);
        ASSERT_TRUE(found.has_value()) << "no window with _NET_WM_PID " << probe->pid();
        window = *found;
    }

    std::unique_ptr<TempHome> home;
    std::unique_ptr<XServer> x;
    std::unique_ptr<Process> probe;
    WindowId window = 0;
};

// The probe has exactly one window, and a pid 100000 higher has none. The size is the inner area,
// so it is 640x480 whether or not Openbox draws a frame.
TEST_P(ProbeWindowTest, FindsTheWindowOfTheProcessWithItsSizeAndTitle) {
    EXPECT_EQ(windows_of_process(x->display(), probe->pid()).size(), 1u);
    EXPECT_TRUE(windows_of_process(x->display(), probe->pid() + 100000).empty());
    const auto geometry = window_geometry(x->display(), window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 640);
    EXPECT_EQ(geometry->height, 480);
    EXPECT_EQ(window_title(x->display(), window), "probe window");
}

// Click coordinates are relative to the window. The probe prints the button and the position it
// got, so "click 1 at 10,20" checks both.
TEST_P(ProbeWindowTest, DeliversRealClicksAndKeys) {
    ASSERT_TRUE(click_in_window(x->display(), window, 10, 20).ok());
    EXPECT_TRUE(probe->wait_for_line("click 1 at 10,20", kPatience)) << probe->transcript();
    ASSERT_TRUE(press_keys(x->display(), window, "q").ok());
    EXPECT_TRUE(probe->wait_for_line("key q", kPatience)) << probe->transcript();
}

// With Openbox the close goes through _NET_CLOSE_WINDOW, and without it as WM_DELETE_WINDOW.
// Either way the probe must print its line and exit with 0.
TEST_P(ProbeWindowTest, ACloseRequestEndsTheProgramNormally) {
    ASSERT_TRUE(request_window_close(x->display(), window).ok());
    EXPECT_TRUE(probe->wait_for_line("close requested", kPatience)) << probe->transcript();
    const auto status = probe->wait_exit(kPatience);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

// Each file is checked only by its eight-byte PNG signature, not by its pixels.
TEST_P(ProbeWindowTest, TakesScreenshotsOfTheScreenAndOfTheWindow) {
    for (const bool whole_screen : {true, false}) {
        const auto png = home->root() / (whole_screen ? "screen.png" : "window.png");
        const auto taken = whole_screen ? screenshot_screen(x->display(), png)
                                        : screenshot_window(x->display(), window, png);
        ASSERT_TRUE(taken.ok()) << taken.error().message;
        std::ifstream in(png, std::ios::binary);
        std::string magic(8, '\0');
        in.read(magic.data(), 8);
        EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");
    }
}

// The name generator gives the two instances the suffixes Openbox and Bare.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, ProbeWindowTest,
                         ::testing::Values(WindowManager::None, WindowManager::Openbox),
                         [](const auto& param_info) { return param_info.param == WindowManager::Openbox ? "Openbox" : "Bare"; });

// Only Openbox runs here. The probe asks for 100x100, and the wait ends on the first geometry
// whose width is no longer 640. The window manager must then have settled on 320x240 instead of
// the requested size.
TEST(ProbeWindowMinimumTest, TheWindowManagerHoldsAWindowToItsMinimumSize) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok()) << home.error().message;
    const auto env = Environment::minimal().merge((*home)->environment());
    auto x = XServer::start({.screen = "1920x1080x24", .window_manager = WindowManager::Openbox, .env = env});
    ASSERT_TRUE(x.ok()) << x.error().message;
    auto probe = spawn_or_fail({.executable = paths::probe_window(), .args = {},
                                .env = Environment(env).merge((*x)->environment()), .inherited_fds = {}});
    ASSERT_TRUE(probe);
    auto window = wait_for_window_of_process((*x)->display(), probe->pid(), kPatience);
    ASSERT_TRUE(window.has_value());
    ASSERT_TRUE(request_window_size((*x)->display(), *window, 100, 100).ok());
    std::optional<WindowGeometry> geometry;
    ASSERT_TRUE(wait_until(
        [&] {
            geometry = window_geometry((*x)->display(), *window);
            return geometry && geometry->width != 640;
        },
        kPatience));
    EXPECT_EQ(geometry->width, 320);
    EXPECT_EQ(geometry->height, 240);
}

// Both probes share the display and the bus; only the first gets the accessibility bridge
// variables. The first one's tree is retried until it holds at least one frame, and frames is
// cleared on each try so only the last tree counts. Its one frame must carry the probe's title.
// The second probe must give an error naming its pid.
TEST(AccessibleTreeTest, ReadsTheWindowsOfAProgramWithTheBridgeOnAndNothingOfOneWithout) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok()) << home.error().message;
    auto x = XServer::start({.screen = "1920x1080x24", .window_manager = WindowManager::None,
                             .env = Environment::minimal().merge((*home)->environment())});
    ASSERT_TRUE(x.ok()) << x.error().message;
    auto bus = SessionBus::start(**home);
    ASSERT_TRUE(bus.ok()) << bus.error().message;
    Environment desktop = Environment::minimal();
    desktop.merge((*home)->environment()).merge((*x)->environment()).merge((*bus)->environment());

    auto with_bridge = spawn_or_fail({.executable = paths::probe_window(), .args = {},
                                      .env = Environment(desktop).merge(accessibility_bridge_on()),
                                      .inherited_fds = {}});
    auto without_bridge =
        spawn_or_fail({.executable = paths::probe_window(), .args = {}, .env = desktop, .inherited_fds = {}});
    ASSERT_TRUE(with_bridge && without_bridge);
    ASSERT_TRUE(with_bridge->wait_for_line("mapped", kPatience)) << with_bridge->transcript();
    ASSERT_TRUE(without_bridge->wait_for_line("mapped", kPatience)) << without_bridge->transcript();

    std::vector<std::string> frames;
    EXPECT_TRUE(wait_until(
        [&] {
            auto tree = accessible_tree(desktop, with_bridge->pid());
            if (!tree) return false;
            frames.clear();
            for (const auto& frame : accessibles_with_role(*tree, "frame")) frames.push_back(frame["name"]);
            return !frames.empty();
        },
        kPatience, 200ms));
    EXPECT_EQ(frames, std::vector<std::string>{"probe window"});

    const auto absent = accessible_tree(desktop, without_bridge->pid());
    ASSERT_FALSE(absent.ok());
    EXPECT_NE(absent.error().message.find("no accessible application of process " +
                                          std::to_string(without_bridge->pid())),
              std::string::npos)
        << absent.error().message;
}

}  // namespace
}  // namespace e2e

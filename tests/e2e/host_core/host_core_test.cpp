// The host framework in a real web view under a private X server: a probe
// program built on the framework alone, pages from loopback servers of the
// test's own, and the X server's view of the window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

#include "loopback_server.h"
#include "process.h"
#include "session_bus.h"
#include "temp_home.h"
#include "x_server.h"
#include "x_windows.h"
#include "host_core/x_properties.h"

namespace e2e {
namespace {

// Used for every wait in this file; each of them waits for something that must happen.
constexpr Timeout patience = 30s;
// The user agent the probe is expected to give its web view. The tests compare it both with
// navigator.userAgent in the page and with the User-Agent header of the page request.
constexpr const char* probe_user_agent = "KiruProbe/1.0 (host framework test)";

// Counts lines of either stream that contain text anywhere, not only at the start, so a prefix
// such as "[probe] echo kiru:" counts every echo of a kiru address. Only lines read so far are
// counted, which is why the exact counts after an exit wait for the end of output first.
std::size_t count_lines(const Process& process, const std::string& text) {
    std::size_t count = 0;
    for (const auto& line : process.lines()) count += line.text.find(text) != std::string::npos ? 1 : 0;
    return count;
}

class HostCoreTest : public testing::Test {
protected:
    void SetUp() override { start(WindowManager::None); }

    void start(WindowManager window_manager) {
        auto made_home = TempHome::create();
        ASSERT_TRUE(made_home.ok()) << made_home.error().message;
        home_ = std::move(*made_home);
        auto made_x = XServer::start({.screen = "1280x1024x24", .window_manager = window_manager,
                                      .env = Environment::minimal().merge(home_->environment())});
        ASSERT_TRUE(made_x.ok()) << made_x.error().message;
        x_ = std::move(*made_x);
        auto made_bus = SessionBus::start(*home_);
        ASSERT_TRUE(made_bus.ok()) << made_bus.error().message;
        bus_ = std::move(*made_bus);
        auto made_site = LoopbackServer::start("127.0.0.1");
        ASSERT_TRUE(made_site.ok()) << made_site.error().message;
        site_ = std::move(*made_site);
        auto made_other = LoopbackServer::start("127.0.0.2");
        ASSERT_TRUE(made_other.ok()) << made_other.error().message;
        other_ = std::move(*made_other);
    }

    // The pipe's write end is closed before the probe is destroyed, so the probe's descriptor 0
    // reaches end of input. When launch never ran, requests_ is still -1 and nothing is closed.
    void TearDown() override {
        if (requests_ >= 0) close(requests_);
        probe_.reset();
    }

    // Requests travel over a pipe: the read end becomes the probe's descriptor 0 and the write end
    // stays in requests_. O_CLOEXEC keeps the write end out of the child, and the parent closes
    // its own read end after the spawn. requests_ is set before the spawn result is asserted, so
    // TearDown closes it even when the spawn failed. The probe gets the scenario name and the
    // site's origin, and launch returns only after "[probe] setup done".
    void launch(const std::string& scenario) {
        int pipe_fds[2];
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        auto spawned = Process::spawn({.executable = HOST_CORE_PROBE,
                                       .args = {scenario, site_->origin()},
                                       .env = Environment::minimal()
                                                  .merge(home_->environment())
                                                  .merge(x_->environment())
                                                  .merge(bus_->environment()),
                                       .inherited_fds = {{pipe_fds[0], 0}}});
        close(pipe_fds[0]);
        requests_ = pipe_fds[1];
        ASSERT_TRUE(spawned.ok()) << spawned.error().message;
        probe_ = std::move(*spawned);
        ASSERT_TRUE(probe_->wait_for_line("[probe] setup done", patience)) << probe_->transcript();
    }

    // Sends one request line to the probe over the pipe opened by launch, so launch must have run
    // first. A short or failed write fails the test.
    void send(const std::string& request) {
        const std::string line = request + "\n";
        ASSERT_EQ(write(requests_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    // Waits on the given server for the first report that is a JSON object whose field key holds
    // the string value; a missing field reads as an empty string. On timeout it records a failure
    // with the probe's transcript and returns a null JSON value.
    nlohmann::json wait_report(LoopbackServer& server, const std::string& key, const std::string& value) {
        auto found = server.wait_for_report(
            [&](const nlohmann::json& r) { return r.is_object() && r.value(key, std::string()) == value; },
            patience);
        EXPECT_TRUE(found.has_value()) << "no report with " << key << "=" << value << "\n" << probe_->transcript();
        return found.value_or(nlohmann::json());
    }

    std::unique_ptr<TempHome> home_;
    std::unique_ptr<XServer> x_;
    std::unique_ptr<SessionBus> bus_;
    std::unique_ptr<LoopbackServer> site_;
    std::unique_ptr<LoopbackServer> other_;
    std::unique_ptr<Process> probe_;
    int requests_ = -1;
};

// The server's report script goes into the head, so it is loaded before the page's scripts call
// kiruReport. The body markup comes before the last script, so any iframes in it already exist
// when that script runs.
std::string page(const LoopbackServer& server, const std::string& body_script, const std::string& body = "") {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><script>" + server.report_script() +
           "</script></head><body>" + body + "<script>\n" + body_script + "\n</script></body></html>";
}

// Runs in the top page and reports everything in one object with frame 'top'. outcome turns a
// resolved value into {ok} and a rejection into {err}, so one failing command does not stop the
// rest. The texts hold a quote, an escaped closing script tag and U+2028, and must come back
// unchanged through the bridge. Of the three probe-event emits, only the first two reach the
// listener; the third comes after unlisten, and the final echo marks the script's end.
constexpr const char* bridge_page_script = R"js(
(async function () {
  const order = (window.__order || []).slice();
  order.push('page');
  const invoke = window.__HOST__.core.invoke;
  const outcome = async (call) => { try { return { ok: await call() }; } catch (e) { return { err: e }; } };
  const results = { frame: 'top', order: order, ua: navigator.userAgent };
  results.echo = await outcome(() => invoke('echo', { text: 'h\u00e9llo "q" <\/script> \u2028' }));
  results.later = await outcome(() => invoke('echo_later', { text: 'from a thread' }));
  results.fail = await outcome(() => invoke('fail'));
  results.missing = await outcome(() => invoke('need_text', {}));
  results.wrongType = await outcome(() => invoke('need_text', { text: 5 }));
  results.unknown = await outcome(() => invoke('nope'));
  results.unknownService = await outcome(() => invoke('plugin:nothing|x'));
  results.unlisted = await outcome(() => invoke('plugin:app|name'));
  results.version = await outcome(() => invoke('plugin:app|version'));

  // A call with a wrong key gets no reply at all; a later good call does.
  const replied = [];
  window.addEventListener('__host_reply', (e) => replied.push(JSON.parse(e.detail).id));
  window.dispatchEvent(new CustomEvent('__host_invoke', { detail: JSON.stringify(
      { id: 424242, cmd: 'echo', key: 'not-the-key-of-this-run', args: { text: 'forged' } }) }));
  results.afterForged = await outcome(() => invoke('echo', { text: 'after forged' }));
  results.forgedReplied = replied.includes(424242);

  const payloads = [];
  let arrived;
  const twoArrived = new Promise((resolve) => { arrived = resolve; });
  const unlisten = await window.__HOST__.event.listen('probe-event', (e) => {
    payloads.push(e.payload);
    if (payloads.length === 2) arrived();
  });
  await invoke('emit', { event: 'probe-event', payload: { text: '\u00fcn\u00ef "<\/script>', n: 1 } });
  await window.__HOST__.event.emit('probe-event', { n: 2 });
  await twoArrived;
  await unlisten();
  await invoke('emit', { event: 'probe-event', payload: { n: 3 } });
  await invoke('echo', { text: 'after unlisten' });
  results.payloads = payloads;
  await kiruReport(results);
})();
)js";

// Three frames load: the top page, an iframe of the same origin and one from 127.0.0.2. Only the
// top page may see the bridge, after the probe's two init scripts. The error texts of the commands
// are compared word for word.
TEST_F(HostCoreTest, PageCallsCommandsHearsEventsAndIframesStayOut) {
    site_->page("/same-frame.html",
                page(*site_, "kiruReport({ frame: 'same', order: typeof window.__order, api: typeof window.__HOST__ });"));
    other_->page("/cross-frame.html", page(*other_, R"js(
const attempts = {};
try { window.webkit.messageHandlers.host_bridge.postMessage('{}'); attempts.handler = 'posted'; }
catch (e) { attempts.handler = 'unreachable'; }
try { top.__HOST_INTERNALS__.invoke('echo', { text: 'from-iframe' }); attempts.top = 'called'; }
catch (e) { attempts.top = 'blocked'; }
window.dispatchEvent(new CustomEvent('__host_invoke', { detail: JSON.stringify(
    { id: 1, cmd: 'echo', key: 'guess', args: { text: 'from-iframe' } }) }));
kiruReport({ frame: 'cross', api: typeof window.__HOST__, attempts: attempts });
)js"));
    site_->page("/page.html", page(*site_, bridge_page_script,
                                   "<iframe src=\"/same-frame.html\"></iframe><iframe src=\"" +
                                       other_->url("/cross-frame.html") + "\"></iframe>"));
    launch("page");

    const nlohmann::json top = wait_report(*site_, "frame", "top");
    EXPECT_EQ(top["ua"], probe_user_agent);
    // The probe's init scripts push init1 and init2 into window.__order before the page's script
    // adds 'page'.
    EXPECT_EQ(top["order"], nlohmann::json({"init1", "init2", "page"}));
    EXPECT_EQ(top["echo"]["ok"], "h\u00e9llo \"q\" </script> \u2028");
    EXPECT_EQ(top["later"]["ok"], "from a thread");
    EXPECT_EQ(top["fail"]["err"], "failure on purpose");
    EXPECT_EQ(top["missing"]["err"], "command need_text missing required key text");
    EXPECT_EQ(top["wrongType"]["err"],
              "invalid args `text` for command `need_text`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(top["unknown"]["err"], "Command nope not found");
    EXPECT_EQ(top["unknownService"]["err"], "Command plugin:nothing|x not found");
    EXPECT_EQ(top["unlisted"]["err"], "Command plugin:app|name not allowed by ACL");
    EXPECT_EQ(top["version"]["ok"], "3.4.5");
    EXPECT_EQ(top["afterForged"]["ok"], "after forged");
    // The forged event got no reply, yet the next real call still succeeded.
    EXPECT_EQ(top["forgedReplied"], false);
    EXPECT_EQ(top["payloads"], nlohmann::json::parse(R"([{"text":"ünï \"</script>","n":1},{"n":2}])"));

    auto request = site_->wait_for_request([](const RecordedRequest& r) { return r.path == "/page.html"; }, patience);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->header("User-Agent"), probe_user_agent);

    // The same-origin iframe sees neither the init scripts' __order nor __HOST__. The cross-origin
    // one can neither post to the message handler nor reach the top window's internals.
    const nlohmann::json same = wait_report(*site_, "frame", "same");
    EXPECT_EQ(same["order"], "undefined");
    EXPECT_EQ(same["api"], "undefined");
    const nlohmann::json cross = wait_report(*other_, "frame", "cross");
    EXPECT_EQ(cross["api"], "undefined");
    EXPECT_EQ(cross["attempts"]["handler"], "unreachable");
    EXPECT_EQ(cross["attempts"]["top"], "blocked");

    // Both frames' reports are in, and this echo is the top script's last call, so every attempt
    // has happened before the lines are counted. No echo of the forged text or the iframe's text
    // may have run.
    ASSERT_TRUE(probe_->wait_for_line("[probe] echo after unlisten", patience));
    EXPECT_EQ(count_lines(*probe_, "[probe] echo forged"), 0u);
    EXPECT_EQ(count_lines(*probe_, "[probe] echo from-iframe"), 0u);
    // One refusal, for the top page's forged call; the frame never reached the native side.
    EXPECT_EQ(count_lines(*probe_, "[kiru] invoke refused: the request does not carry the run's invoke key"), 1u)
        << probe_->transcript();
}

// The site's page moves the window to the other origin, whose call to echo must be rejected by the
// ACL. No echo of its text may appear on the native side.
TEST_F(HostCoreTest, PagesOfOtherOriginsAreRefusedByTheTables) {
    other_->page("/refused.html", page(*other_, R"js(
window.__HOST__.core.invoke('echo', { text: 'refused origin' }).then(
    (v) => kiruReport({ frame: 'refused', ok: v }), (e) => kiruReport({ frame: 'refused', err: e }));
)js"));
    // dump() quotes the URL as a JSON string, which the page reads as a JavaScript string literal.
    site_->page("/refused.html", page(*site_, "location.href = " + nlohmann::json(other_->url("/refused.html")).dump() + ";"));
    launch("refused");
    const nlohmann::json refused = wait_report(*other_, "frame", "refused");
    EXPECT_EQ(refused["err"], "Command echo not allowed by ACL");
    EXPECT_EQ(count_lines(*probe_, "[probe] echo refused origin"), 0u);
}

// The "local" scenario loads the program's embedded index page, which reports to the site server.
// Its echo must answer "local", and its missing field must hold 404.
TEST_F(HostCoreTest, EmbeddedPagesComeFromTheProgramsOwnScheme) {
    launch("local");
    const nlohmann::json local = wait_report(*site_, "href", "kiru://localhost/index.html");
    EXPECT_EQ(local["echo"], "local");
    EXPECT_EQ(local["missing"], 404);
}

// A page may send the window to any address of the program's scheme; only
// kiru://localhost is served, and only a page there counts as local.
TEST_F(HostCoreTest, OnlyTheProgramsOwnOriginIsServedAndLocal) {
    struct Row {
        std::string address;
        std::string title;  // "embedded" for the embedded page, "" for the scheme's "Not Found"
        nlohmann::json echo;
    };
    const nlohmann::json refused{{"err", "Command echo not allowed by ACL"}};
    const std::vector<Row> rows{
        {"kiru://localhost/index.html", "embedded", {{"ok", "kiru://localhost/index.html"}}},
        {"kiru://evil.example/index.html", "", refused},
        {"kiru://localhost:8080/index.html", "", refused},
        {"kiru://localhost.evil.example/index.html", "", refused},
        {"kiru://LOCALHOST/index.html", "", refused},
    };
    // Each visit of the site's page sends the window to the next address;
    // the probe's script there reports and comes back.
    auto visits = std::make_shared<std::atomic<std::size_t>>(0);
    site_->get("/app-origin.html", [this, rows, visits](const httplib::Request&, httplib::Response& res) {
        const std::size_t n = (*visits)++;
        const std::string script = n < rows.size() ? "location.href = " + nlohmann::json(rows[n].address).dump() + ";"
                                                   : "kiruReport({ done: true });";
        res.set_content(page(*site_, script), "text/html; charset=utf-8");
    });
    launch("app-origin");
    // done is reported only on the visit after the last row, so by then every address has had its
    // turn.
    ASSERT_TRUE(site_->wait_for_report([](const nlohmann::json& r) { return r.contains("done"); }, patience))
        << probe_->transcript();

    std::vector<nlohmann::json> seen;
    for (const nlohmann::json& r : site_->reports())
        if (r.contains("href")) seen.push_back(r);
    // Reports with an href come in row order, one per address, and each must match its row in
    // full. Only the first row is served and local, hence a single "[probe] echo kiru:" line.
    ASSERT_EQ(seen.size(), rows.size()) << nlohmann::json(seen).dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].address);
        EXPECT_EQ(seen[i], nlohmann::json({{"href", rows[i].address}, {"title", rows[i].title}, {"echo", rows[i].echo}}));
    }
    EXPECT_EQ(count_lines(*probe_, "[probe] echo kiru:"), 1u) << probe_->transcript();
}

// window.open must give null in the page, while the probe's handler still hears the target with
// its query. The process must keep a single window.
TEST_F(HostCoreTest, NewWindowsReachTheHandlerAndAreRefused) {
    const std::string target = site_->url("/elsewhere.html?x=1");
    site_->page("/newwindow.html", page(*site_, "const opened = window.open(" + nlohmann::json(target).dump() +
                                                    ");\nkiruReport({ frame: 'opener', refused: opened === null });"));
    launch("newwindow");
    const nlohmann::json report = wait_report(*site_, "frame", "opener");
    EXPECT_EQ(report["refused"], true);
    EXPECT_TRUE(probe_->wait_for_line("[probe] new window " + target, patience)) << probe_->transcript();
    EXPECT_EQ(windows_of_process(x_->display(), probe_->pid()).size(), 1u);
}

// The finished line for file.txt must name home/chosen/report.txt, and the suggested path in its
// requested line must end in /report.txt. A finished line ends with 1 for file.txt, whose body is
// then found saved, and with 0 for broken.txt. The space after each URL in the awaited prefixes
// stops one URL from matching a longer one.
TEST_F(HostCoreTest, DownloadsAreRequestedThenFinishedOnce) {
    site_->get("/file.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"report.txt\"");
        res.set_content("downloaded body", "text/plain");
    });
    site_->get("/broken.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"broken.txt\"");
        res.set_content("never saved", "text/plain");
    });
    // Navigations answered with an attachment; the probe asks for the second when the first is over.
    site_->page("/downloads.html", page(*site_, "location.href = '/file.txt';"));
    launch("downloads");
    const std::string file_url = site_->url("/file.txt");
    const std::string broken_url = site_->url("/broken.txt");
    const std::string chosen = (home_->root() / "chosen" / "report.txt").string();

    auto requested = probe_->wait_for_line("[probe] download requested " + file_url + " ", patience);
    ASSERT_TRUE(requested) << probe_->transcript();
    EXPECT_TRUE(requested->ends_with("/report.txt")) << *requested;
    ASSERT_TRUE(probe_->wait_for_line("[probe] download finished " + file_url + " " + chosen + " 1", patience))
        << probe_->transcript();
    ASSERT_TRUE(probe_->wait_for_line("[probe] download requested " + broken_url + " ", patience))
        << probe_->transcript();
    ASSERT_TRUE(probe_->wait_for_line(
        [&](const std::string& l) { return l.starts_with("[probe] download finished " + broken_url) && l.ends_with(" 0"); },
        patience))
        << probe_->transcript();

    // Exiting the probe and waiting for the end of its output lets the counts below see every line
    // it wrote, so each download must have finished exactly once.
    send("exit 0");
    auto status = probe_->wait_exit(patience);
    ASSERT_TRUE(status) << probe_->transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
    ASSERT_TRUE(probe_->wait_for_output_end(patience));
    EXPECT_EQ(count_lines(*probe_, "[probe] download finished " + file_url), 1u);
    EXPECT_EQ(count_lines(*probe_, "[probe] download finished " + broken_url), 1u);
    std::ifstream saved(chosen);
    std::stringstream content;
    content << saved.rdbuf();
    EXPECT_EQ(content.str(), "downloaded body");
}

// An attachment that names no file, at a path with no last segment: the
// engine has no name, so nothing is proposed, and a handler that keeps the
// empty destination refuses the download.
TEST_F(HostCoreTest, ADownloadWithoutANameIsProposedNoDestination) {
    site_->get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment");
        res.set_content("unnamed body", "application/octet-stream");
    });
    site_->page("/nameless.html", page(*site_, "location.href = '/?get=1';"));
    launch("nameless");
    const std::string url = site_->url("/?get=1");
    // Exact equality with the trailing space means the proposed destination is empty. The finished
    // line then shows '-' for no path and 0, and the refusal must be logged exactly once.
    ASSERT_TRUE(probe_->wait_for_line([&](const std::string& l) { return l == "[probe] download requested " + url + " "; },
                                      patience))
        << probe_->transcript();
    ASSERT_TRUE(probe_->wait_for_line("[probe] download finished " + url + " - 0", patience)) << probe_->transcript();
    EXPECT_EQ(count_lines(*probe_, "[kiru] download refused: the destination is not a file path"), 1u)
        << probe_->transcript();
}

// The exit request goes over the pipe. Code 7 must end the probe's loop, become its exit status,
// and be printed once as "loop ended 7".
TEST_F(HostCoreTest, ExitRequestFromAnotherThreadEndsTheLoopWithItsCode) {
    site_->page("/exit.html", page(*site_, ""));
    launch("exit");
    send("exit 7");
    auto status = probe_->wait_exit(patience);
    ASSERT_TRUE(status) << probe_->transcript();
    EXPECT_TRUE(status->exited_with(7)) << status->describe() << "\n" << probe_->transcript();
    ASSERT_TRUE(probe_->wait_for_output_end(patience));
    EXPECT_EQ(count_lines(*probe_, "[probe] loop ended 7"), 1u);
}

// Same fixture, but with Openbox managing the window; everything else is as in HostCoreTest.
class HostCoreWindowTest : public HostCoreTest {
protected:
    void SetUp() override { start(WindowManager::Openbox); }
};

// has_size polls until the inner size matches exactly, since the window manager applies sizes in
// its own time. The window opens at 640x480 with a 400x300 minimum hint, and a resize request over
// the pipe must reach 700x500. The probe refuses the first close, so its window stays. The second
// close ends the loop with 0, and "close requested" appears once per request.
TEST_F(HostCoreWindowTest, SizesFocusAndARefusableClose) {
    site_->page("/window.html", page(*site_, ""));
    launch("window");
    auto window = wait_for_window_of_process(x_->display(), probe_->pid(), patience);
    ASSERT_TRUE(window);
    auto has_size = [&](int width, int height) {
        return wait_until([&] {
            auto geometry = window_geometry(x_->display(), *window);
            return geometry && geometry->width == width && geometry->height == height;
        }, patience);
    };
    EXPECT_TRUE(has_size(640, 480));
    auto hint = min_size_hint(x_->display(), *window);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->width, 400);
    EXPECT_EQ(hint->height, 300);
    EXPECT_EQ(window_title(x_->display(), *window), "Probe window");
    EXPECT_TRUE(probe_->wait_for_line("[probe] focus gained", patience)) << probe_->transcript();

    send("resize 700 500");
    EXPECT_TRUE(has_size(700, 500));

    ASSERT_TRUE(request_window_close(x_->display(), *window).ok());
    ASSERT_TRUE(probe_->wait_for_line("[probe] close refused", patience)) << probe_->transcript();
    EXPECT_EQ(windows_of_process(x_->display(), probe_->pid()).size(), 1u);

    ASSERT_TRUE(request_window_close(x_->display(), *window).ok());
    auto status = probe_->wait_exit(patience);
    ASSERT_TRUE(status) << probe_->transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
    ASSERT_TRUE(probe_->wait_for_output_end(patience));
    EXPECT_EQ(count_lines(*probe_, "[probe] close requested"), 2u);
    EXPECT_EQ(count_lines(*probe_, "[probe] loop ended 0"), 1u);
}

// placed also needs the window centred on the 1280x1024 screen. For 400x220 that means x = (1280 -
// 400) / 2 = 440 and y = (1024 - 220) / 2 = 402. Motif decorations of 0 mean no decorations, and
// the _NET_WM_STATE_ABOVE check is polled like the geometry.
TEST_F(HostCoreWindowTest, FramelessFixedWindowOnTopAndCentred) {
    site_->page("/frameless.html", page(*site_, ""));
    launch("frameless");
    auto window = wait_for_window_of_process(x_->display(), probe_->pid(), patience);
    ASSERT_TRUE(window);
    auto placed = [&](int width, int height) {
        return wait_until([&] {
            auto geometry = window_geometry(x_->display(), *window);
            return geometry && geometry->width == width && geometry->height == height &&
                   geometry->x == (1280 - width) / 2 && geometry->y == (1024 - height) / 2;
        }, patience);
    };
    EXPECT_TRUE(placed(400, 220));
    EXPECT_EQ(motif_decorations(x_->display(), *window), 0u);
    EXPECT_TRUE(wait_until([&] {
        const auto state = net_wm_state(x_->display(), *window);
        return std::find(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") != state.end();
    }, patience));
    // Not resizable: the window asks for exactly its size, and a resize moves both bounds.
    auto max = max_size_hint(x_->display(), *window);
    ASSERT_TRUE(max);
    EXPECT_EQ(max->width, 400);
    EXPECT_EQ(max->height, 220);
    send("resize 400 248");
    EXPECT_TRUE(wait_until([&] {
        auto geometry = window_geometry(x_->display(), *window);
        return geometry && geometry->width == 400 && geometry->height == 248;
    }, patience));

    // Without a close control a close request still reaches the listeners.
    ASSERT_TRUE(request_window_close(x_->display(), *window).ok());
    ASSERT_TRUE(probe_->wait_for_line("[probe] close refused", patience)) << probe_->transcript();
}

}  // namespace
}  // namespace e2e

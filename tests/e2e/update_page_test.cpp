// The update page's own behaviour: the bytes of pages/update.html, served by
// the test's site into the main window (whose origin may call the update
// commands) with an observer script appended, so the real page runs with the
// real bridge, real commands and the events of a real download.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "command_calls.h"
#include "forced_update.h"

namespace e2e {
namespace {

using nlohmann::json;

constexpr Timeout kStepTimeout = 60s;
constexpr std::uint32_t kInstallerSize = 3 * 1024 * 1024;
constexpr std::uint32_t kStallAt = kInstallerSize / 2;
constexpr std::size_t kPiece = 16 * 1024;

// Reports a snapshot of the page on every change, with a tag for the moments the
// scenario marks, and exposes the page's own formatBytes on a table of values.
constexpr const char* kObserverScript = R"JS(
(function () {
  var seq = 0;
  function $(id) { return document.getElementById(id); }
  window.snap = function (tag, extra) {
    var s = {seq: seq++, tag: tag, title: $('title').textContent, content: $('content').innerText,
      button: $('primaryBtn').textContent, disabled: $('primaryBtn').disabled,
      progressWrap: $('progressWrap').className, label: $('progressLabel').textContent,
      pct: $('progressPct').textContent, bar: $('bar').className, fill: $('barFill').style.width,
      error: $('error').innerText, errorClass: $('error').className, hint: $('hint').textContent};
    if (extra !== undefined) s.extra = extra;
    kiruReport(s);
  };
  new MutationObserver(function () { snap('change'); })
    .observe(document.body, {subtree: true, childList: true, characterData: true, attributes: true});
  kiruReport({formatBytes: [0, 1023, 1024, 1610612736, 512, 1572864, 1099511627776, -5, 'x', null, NaN]
    .map(function (n) { return formatBytes(n); })});
  // Snapshots taken after the page's own listeners, registered earlier, have run.
  window.after = function (name, tag) {
    return window.__HOST__.event.listen(name, function (e) {
      setTimeout(function () { snap(tag, e.payload); }, 0);
    });
  };
  window.until = function (ready) {
    return new Promise(function (resolve) {
      (function poll() { if (ready()) resolve(); else setTimeout(poll, 20); })();
    });
  };
})();
)JS";

// Reads the page from the pages directory given at build time, so every test runs the same bytes
// that the client ships.
std::string update_page_bytes() { return read_bytes(std::filesystem::path(KIRU_PAGES_DIR) / "update.html"); }

// formatBytes as the page's captions must show it, for sizes below a GiB.
std::string size_text(std::uint64_t n) {
    // Example: 1023 gives "1023 B", 2048 gives "2.0 KB" and 1572864 gives "1.5 MB". There is no GB
    // branch, so callers pass only sizes below 1 GiB.
    if (n < 1024) return std::to_string(n) + " B";
    char text[32];
    if (n < 1024 * 1024) std::snprintf(text, sizeof text, "%.1f KB", static_cast<double>(n) / 1024.0);
    else std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(n) / (1024.0 * 1024.0));
    return text;
}

// Each test calls start once. That brings up a fresh client session whose site serves the page,
// the update replies and, where given, the installer.
class UpdatePageTest : public ::testing::Test {
protected:
    // Serves the update page with the observer and `scenario` at /, held back until
    // the update window is up (so the pending update is stored) when `forced`,
    // whose installer address is a path on the site, served by `installer`.
    void start(const std::optional<ForcedUpdate>& forced, const std::string& scenario,
               Handler installer = nullptr, bool installer_has_handler = true) {
        ClientSessionOptions options;
        // Without this MIME handler, no program is registered to open the downloaded installer.
        // The second test relies on that to reach the open failure.
        if (installer_has_handler) options.default_handler_types = {kInstallerMimeType};
        auto started = ClientSession::start(options);
        ASSERT_TRUE(started.ok()) << started.error().message;
        session = std::move(*started);
        LoopbackServer& site = session->site();
        // The scripts go in before the last closing body tag, so they run after the page's own
        // scripts. This lets the observer call formatBytes and find the page's elements, and its
        // listeners register after the page's listeners.
        std::string page = update_page_bytes();
        const auto end = page.rfind("</body>");
        ASSERT_NE(end, std::string::npos);
        page.insert(end, "<script>" + site.report_script() + kObserverScript + "</script><script>" + scenario +
                             "</script>");
        site.get("/", [this, page, held = forced.has_value()](const httplib::Request&, httplib::Response& res) {
            if (held) {
                // The handler runs on the server thread and can be asked for the page before
                // launch has returned. It first waits for the launched flag, then for the update
                // window.
                wait_until([this] { return launched.load(); }, kStepTimeout);
                wait_for_update_window(*session, kStepTimeout);
            }
            res.set_content(page, "text/html; charset=utf-8");
        });
        // The route is added only when a handler is given. The test without a pending update
        // serves no installer at all.
        if (installer) site.get("/KIRU-setup.exe", installer);
        if (forced) {
            ForcedUpdate on_site = *forced;
            // The installer address in the ForcedUpdate is a site path such as "/KIRU-setup.exe".
            // It is made absolute here, so the download goes to this test's site.
            on_site.installer_url = site.url(forced->installer_url);
            serve_forced_update(site, on_site);
        } else {
            serve_no_update(site);
        }
        ClientLaunch launch = launch_on(site.url("/"));
        // The client checks the downloaded installer's signature with the images' trust settings.
        // The first test serves unsigned bytes, so that check produces its error.
        launch.extra_env = InstallerImages::get().trust_env();
        auto ok = session->launch(launch);
        ASSERT_TRUE(ok.ok()) << ok.error().message;
        // This is set only after a successful launch. If launch fails, the assertion returns and a
        // held page handler simply times out.
        launched = true;
    }

    json wait_for(const std::function<bool(const json&)>& matches) {
        auto found = session->site().wait_for_report(matches, kStepTimeout);
        // On timeout this records a failure with the client's transcript. It returns a null json,
        // which then fails every key that expect_shows compares.
        EXPECT_TRUE(found.has_value()) << session->client().transcript();
        return found.value_or(json());
    }

    json wait_for_tag(const std::string& tag) {
        return wait_for([&](const json& r) { return r.value("tag", "") == tag; });
    }

    // The page reports asynchronously, so reports can be stored in a different order than they
    // were taken. Sorting by the page's own seq counter restores the page's order.
    std::vector<json> tagged(const std::string& tag) const {
        std::vector<json> out;
        for (const auto& r : session->site().reports())
            if (r.value("tag", "") == tag) out.push_back(r);
        std::ranges::sort(out, {}, [](const json& r) { return r["seq"].get<int>(); });
        return out;
    }

    std::unique_ptr<ClientSession> session;
    // This is atomic because the test thread writes it and the site's handler thread reads it.
    std::atomic<bool> launched = false;
};

// The parts of a snapshot that a row states; other keys are not compared.
void expect_shows(const json& snapshot, const json& expected) {
    // A missing key compares as null, so a row naming a key the snapshot lacks fails for that key
    // only.
    for (const auto& [key, value] : expected.items())
        EXPECT_EQ(snapshot.value(key, json()), value) << key << " in " << snapshot.dump();
}

TEST_F(UpdatePageTest, FillsTheTextsFollowsARealDownloadAndReturnsToIdleOnItsError) {
    // The body stalls half-way until the test has seen the page's progress.
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    // The installer is 3 MiB of unsigned bytes: large enough to stall half-way, and unsigned so
    // that the download ends in the page's error state.
    const std::string body = InstallerImages::get().unsigned_bytes(kInstallerSize);
    // The fields are title, content, button title and installer path. The content has an empty
    // third line, to check that line breaks and blank lines reach the page.
    const ForcedUpdate update{"新版本 0.3.0", "第一行\n第二行\n\n第四行", "马上更新", "/KIRU-setup.exe"};
    const std::string scenario = R"JS(
(async function () {
  await until(function () { return document.getElementById('title').textContent === '新版本 0.3.0'; });
  snap('booted');
  const emitted = [
    {downloaded: 1572864, total: 3145728, percent: 50},
    {downloaded: 2048, total: 0, percent: 0},
    {downloaded: 1048576, total: 4194304},
    null,
  ];
  for (let i = 0; i < emitted.length; ++i) {
    let resolve;
    const done = new Promise(function (r) { resolve = r; });
    const unlisten = await window.__HOST__.event.listen('update-progress', function () {
      setTimeout(function () { snap('emitted-' + i); resolve(); }, 0);
    });
    await window.__HOST__.event.emit('update-progress', emitted[i]);
    await done;
    await unlisten();
  }
  await after('update-progress', 'progress');
  await after('update-error', 'error');
  document.getElementById('primaryBtn').click();
  snap('clicked');
  document.getElementById('primaryBtn').click();
  snap('clicked-again');
})();
)JS";
    const Handler installer = [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Pieces are clamped at kStallAt, so one call starts exactly
                                     // at that offset. That call blocks until the test releases it
                                     // or kStepTimeout passes.
                                     if (offset == kStallAt) {
                                         std::unique_lock lock(mutex);
                                         released_cv.wait_for(lock, kStepTimeout, [&] { return released; });
                                     }
                                     // Example: at offset 1556480, limit is 1572864 and 16384
                                     // bytes are written, so the next call starts at 1572864 and
                                     // stalls. After that the limit is the full body size.
                                     const size_t limit = offset < kStallAt ? kStallAt : body.size();
                                     sink.write(body.data() + offset, std::min(kPiece, limit - offset));
                                     return true;
                                 });
    };
    ASSERT_NO_FATAL_FAILURE(start(update, scenario, installer));

    // 0, negatives, strings, null and NaN all show the dash. 1099511627776 (1 TiB) shows as
    // "1024.0 GB", so GB is the largest unit formatBytes uses.
    EXPECT_EQ(wait_for([](const json& r) { return r.contains("formatBytes"); })["formatBytes"],
              json({"—", "1023 B", "1.0 KB", "1.5 GB", "512 B", "1.5 MB", "1024.0 GB", "—", "—", "—", "—"}));
    expect_shows(wait_for_tag("booted"), {{"title", "新版本 0.3.0"},
                                          {"content", "第一行\n第二行\n\n第四行"},
                                          {"button", "马上更新"},
                                          {"disabled", false},
                                          {"progressWrap", "progress-wrap"},
                                          {"errorClass", "error"},
                                          {"hint", "下载完成后会自动打开安装程序"}});
    // Row 1 has a total of 0, so the bar is indeterminate with a fixed 40% fill and a "downloaded
    // so far" label. Row 2 has no percent, so 1048576 / 4194304 gives 25%. The null payload shows
    // the dash.
    const std::vector<json> emitted_rows{
        {{"pct", "50%"}, {"label", "1.5 MB / 3.0 MB"}, {"bar", "bar"}, {"fill", "50%"}},
        {{"pct", "…"}, {"label", "已下载 2.0 KB"}, {"bar", "bar indeterminate"}, {"fill", "40%"}},
        {{"pct", "25%"}, {"label", "1.0 MB / 4.0 MB"}, {"bar", "bar"}, {"fill", "25%"}},
        {{"pct", "…"}, {"label", "已下载 —"}, {"bar", "bar indeterminate"}, {"fill", "40%"}},
    };
    for (size_t i = 0; i < emitted_rows.size(); ++i) {
        SCOPED_TRACE("emitted progress row " + std::to_string(i));
        expect_shows(wait_for_tag("emitted-" + std::to_string(i)), emitted_rows[i]);
    }
    // The same state is expected after both clicks. The second click, made while downloading, must
    // leave the page exactly as the first click left it.
    const json downloading{{"button", "下载中…"}, {"disabled", true}, {"progressWrap", "progress-wrap show"},
                           {"label", "开始下载…"}, {"pct", "…"}, {"bar", "bar indeterminate"}, {"errorClass", "error"}};
    expect_shows(wait_for_tag("clicked"), downloading);
    expect_shows(wait_for_tag("clicked-again"), downloading);

    // Stalled half-way, the page settles on the last progress it heard, shown from
    // its own values (later snapshots may catch up with several events at once).
    const json partial = wait_for([](const json& r) {
        // Example: with 1572864 of 3145728 downloaded and a percent of 50, the snapshot must show
        // "50%" as both text and fill, and "1.5 MB / 3.0 MB" as its label.
        if (r.value("tag", "") != "progress") return false;
        const json& p = r["extra"];
        const std::uint64_t downloaded = p["downloaded"];
        const std::string pct = std::to_string(p["percent"].get<int>()) + "%";
        return downloaded > 0 && downloaded <= kStallAt && p["total"] == kInstallerSize && r["pct"] == pct &&
               r["fill"] == pct && r["bar"] == "bar" && r["label"] == size_text(downloaded) + " / 3.0 MB";
    });
    EXPECT_FALSE(partial.is_null());
    {
        // The flag is set under the mutex that the stalled provider waits on, so its predicate
        // cannot miss the change. Notifying after unlocking then wakes it.
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    // Once released, the rest of the body arrives. The signature check then fails, and the page
    // returns to its idle texts with the error shown.
    expect_shows(wait_for_tag("error"),
                 {{"button", "马上更新"},
                  {"disabled", false},
                  {"progressWrap", "progress-wrap"},
                  {"error", "下载更新失败：No signature was present in the subject."},
                  {"errorClass", "error show"},
                  {"hint", "下载遇到问题，请再试一次"}});
    // The last progress snapshot shows the full size, so the download finished before the
    // rejection. The empty check keeps back() from being called on an empty vector.
    expect_shows(tagged("progress").empty() ? json() : tagged("progress").back(),
                 {{"pct", "100%"}, {"label", "3.0 MB / 3.0 MB"}});
    int downloads = 0;
    // Each request to the installer path adds one, because the bool converts to 0 or 1.
    for (const auto& r : session->site().requests()) downloads += r.path == "/KIRU-setup.exe";
    EXPECT_EQ(downloads, 1) << "the second click while downloading starts nothing";
}

// An installer that no program opens: the page shows the done state, then the
// error with the path, and the client ends on its own.
TEST_F(UpdatePageTest, KeepsDefaultTextsForEmptyOnesAndShowsDoneThenTheOpenFailure) {
    // The bytes are signed, so the download passes the check and only opening the installer can
    // fail.
    const std::string& body = InstallerImages::get().signed_bytes();
    const std::string scenario = R"JS(
(async function () {
  await until(function () { return document.getElementById('title').textContent === '新版本 0.4.0'; });
  snap('booted');
  await after('update-error', 'error');
  document.getElementById('primaryBtn').click();
})();
)JS";
    const Handler installer = [&body](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/octet-stream");
    };
    // The content and button title are empty, so the page must keep its default texts for them
    // while still showing the given title.
    ASSERT_NO_FATAL_FAILURE(
        start(ForcedUpdate{"新版本 0.4.0", "", "", "/KIRU-setup.exe"}, scenario, installer, /*installer_has_handler=*/false));
    expect_shows(wait_for_tag("booted"), {{"content", "有可用的新版本，更新后体验更好，建议现在升级。"},
                                          {"button", "立即升级"},
                                          {"disabled", false}});
    // Taken by the change observer: the error follows at once and may beat a later snapshot.
    expect_shows(wait_for([](const json& r) { return r.value("tag", "") == "change" && r["button"] == "即将退出…"; }),
                 {{"label", "下载完成，正在打开安装程序…"},
                  {"pct", "100%"},
                  {"bar", "bar"},
                  {"fill", "100%"},
                  {"disabled", true}});
    const json error = wait_for_tag("error");
    // This is where the client stores the downloaded installer under its data home. The error text
    // must name this path.
    const auto path = session->home().data_home() / "com.kiru.client" / "Downloads" / "KIRU-setup.exe";
    const std::string shown = error.value("error", "");
    // Only the description keeps line breaks; the error box shows them as blanks.
    EXPECT_EQ(shown.find('\n'), std::string::npos) << shown;
    // An rfind from position 0 that returns 0 means the shown error starts with this prefix.
    EXPECT_EQ(shown.rfind("安装包已下载到： " + path.string() + " 请手动打开安装。 ", 0), 0u) << shown;
    expect_shows(error, {{"button", "立即升级"}, {"disabled", false}, {"progressWrap", "progress-wrap"},
                         {"hint", "下载遇到问题，请再试一次"}});
    // No one closes a window here, so exiting with code 0 shows that the client ends by itself
    // after the open failure.
    const auto status = session->client().wait_exit(kStepTimeout);
    ASSERT_TRUE(status.has_value()) << session->client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
}

// Without a stored update, get_update_info at boot and the download on click are both rejected.
// Each rejection puts its own message in the error box.
TEST_F(UpdatePageTest, ShowsTheRejectionsOfBothCommandsWithoutAPendingUpdate) {
    const std::string scenario = R"JS(
(async function () {
  await until(function () { return document.getElementById('error').textContent !== ''; });
  snap('booted');
  document.getElementById('primaryBtn').click();
  await until(function () { return !document.getElementById('primaryBtn').disabled; });
  snap('rejected');
})();
)JS";
    // No installer route is served: the download is rejected before any request to the site.
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt, scenario));
    expect_shows(wait_for_tag("booted"), {{"title", "发现新版本"},
                                          {"content", "有可用的新版本，更新后体验更好，建议现在升级。"},
                                          {"button", "立即升级"},
                                          {"disabled", false},
                                          {"error", "no pending update"},
                                          {"errorClass", "error show"}});
    expect_shows(wait_for_tag("rejected"), {{"button", "立即升级"},
                                            {"progressWrap", "progress-wrap"},
                                            {"error", "暂无本平台安装包下载地址"},
                                            {"errorClass", "error show"},
                                            {"hint", "下载完成后会自动打开安装程序"}});
    // The downloading state came in between.
    bool downloading_seen = false;
    // The "change" snapshots come from the mutation observer. They catch the short downloading
    // state that the scenario's own snapshots, taken before and after it, cannot see.
    for (const auto& r : tagged("change")) downloading_seen |= r["button"] == "下载中…" && r["disabled"] == true;
    EXPECT_TRUE(downloading_seen);
}

}  // namespace
}  // namespace e2e

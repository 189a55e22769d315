// The forced update from the user's click on the update window's button to
// the opened installer and the client's exit, and the ways it can fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "command_calls.h"
#include "forced_update.h"
#include "x_input.h"

namespace e2e {
namespace {

using nlohmann::json;

constexpr Timeout kStartTimeout = 60s;
constexpr Timeout kStepTimeout = 60s;
// The most one read adds. The first progress event may report at most this much, and it also
// widens the bound on growth between events.
constexpr std::uint64_t kReadSize = 65536;
// Growth between two middle progress events must be at least this and below this plus one read.
// For example 262144 to 327679 bytes.
constexpr std::uint64_t kProgressStep = 262144;
// A column through the upgrade button left of its text, and the button's least height there.
constexpr int kButtonX = 100;
// The least run of blue pixels that counts as the button. It is also the least count of error-box
// pixels once a failure has been shown.
constexpr int kButtonMinHeight = 20;

// The main window's page: reports each update event with its raw payload, in
// the order heard, and after an error asks the client a command.
constexpr const char* kListenerScript = R"JS(
let seq = 0;
Promise.all(['update-progress', 'update-done', 'update-error'].map(function (name) {
  return window.__HOST__.event.listen(name, function (e) {
    kiruReport({seq: seq++, event: e.event, raw: JSON.stringify(e.payload)});
    if (e.event !== 'update-error') return;
    window.__HOST__.core.invoke('plugin:app|version').then(function (v) { kiruReport({later: v}); });
  });
})).then(function () { kiruReport({ready: true}); });
)JS";

struct InstallerSite {
    // False leaves the installer's MIME type without a default handler, so opening the downloaded
    // installer fails.
    bool has_default_handler = true;
    // The installer's address as the version interface names it, after the site's origin.
    std::string written_path = "/KIRU-setup.exe";
    // Where the site serves it, as the server decodes the request's path.
    std::string served_path = "/KIRU-setup.exe";
};

// start must run before any other member is used; it sets session and update_window, which every
// test body relies on.
class UpdateFlowTest : public ::testing::Test {
protected:
    // The installer is served by `installer` (none: the site answers 404).
    void start(std::optional<std::string> installer, const InstallerSite& where = {}) {
        ClientSessionOptions options;
        // With a handler registered for the installer type, the session's default handler records
        // the path of each opened file as one line.
        if (where.has_default_handler) options.default_handler_types = {kInstallerMimeType};
        auto started = ClientSession::start(options);
        ASSERT_TRUE(started.ok()) << started.error().message;
        session = std::move(*started);
        LoopbackServer& site = session->site();
        site.page("/", script_page(site, kListenerScript));
        // The version reply forces the update and names written_path as the installer's address.
        // served_path may differ, so address parsing can be tested.
        serve_forced_update(site, {"新版本 0.3.0", "修复若干问题", "立即升级", site.url(where.written_path)});
        if (installer) {
            // The lambda keeps its own copy of the bytes, so the handler does not depend on the
            // caller's string.
            site.get(where.served_path, [bytes = *installer](const httplib::Request&, httplib::Response& res) {
                res.set_content(bytes, "application/octet-stream");
            });
        }
        ClientLaunch launch = launch_on(site.url("/"));
        // The client's process gets the environment that InstallerImages supplies for its images.
        launch.extra_env = InstallerImages::get().trust_env();
        auto launched = session->launch(launch);
        ASSERT_TRUE(launched.ok()) << launched.error().message;
        // The page reports ready only after all three listeners are registered, so no update event
        // can fire before it is heard.
        ASSERT_TRUE(site.wait_for_report([](const json& r) { return r.contains("ready"); }, kStartTimeout))
            << session->client().transcript();
        update_window = wait_for_update_window(*session, kStartTimeout);
        ASSERT_TRUE(update_window.has_value()) << session->client().transcript();
    }

    // Clicks the upgrade button once the update page shows it enabled: a band of
    // full-strength blue (a disabled one is paler) in a column left of its text.
    // After a failure the page first shows its pink error box above the button.
    void click_upgrade(bool after_failure = false) {
        // button_y is filled by find_button and read only after the wait succeeds.
        std::optional<int> button_y;
        const auto find_button = [&] {
            const auto geometry = window_geometry(session->x().display(), *update_window);
            if (!geometry) return false;
            auto column = window_pixels(session->x().display(), *update_window, kButtonX, 0, 1, geometry->height);
            if (!column) return false;
            int run = 0;
            int error_box = 0;
            // Cleared on every poll, so a position from an earlier frame is never clicked.
            button_y.reset();
            for (int y = 0; y < static_cast<int>(column->size()); ++y) {
                const Rgb& p = (*column)[y];
                // run counts consecutive strong-blue pixels. If a run starts at y 120, at y 139 it
                // reaches 20 and button_y becomes 129. It keeps moving to the middle of the band
                // while the band lasts.
                run = p.red < 80 && p.blue > 150 ? run + 1 : 0;
                if (run >= kButtonMinHeight) button_y = y - run / 2;
                // Counts pixels of the exact error-box colour anywhere in the column, not just in
                // one band.
                if (p.red == 0xfe && p.green == 0xf2 && p.blue == 0xf2) ++error_box;
            }
            return button_y.has_value() && (!after_failure || error_box >= kButtonMinHeight);
        };
        // Polls every 200ms, since the page may show the button, or re-enable it after a failure,
        // some time after the window appears.
        ASSERT_TRUE(wait_until(find_button, kStepTimeout, 200ms)) << session->client().transcript();
        auto clicked = click_in_window(session->x().display(), *update_window, kButtonX, *button_y);
        ASSERT_TRUE(clicked.ok()) << clicked.error().message;
    }

    // The n-th report (from 1) of `event`, waited for.
    json wait_for_event(const std::string& event, size_t n = 1) {
        // The reports come in on their own connections, so the n-th heard may arrive after later ones.
        const bool found = wait_until([&] { return events_named(event).size() >= n; }, kStepTimeout);
        // EXPECT rather than ASSERT, so a missing event returns a null json and the caller's
        // comparison fails with its own message.
        EXPECT_TRUE(found) << "no " << event << " #" << n << "\n" << session->client().transcript();
        const auto heard = events_named(event);
        // n counts from 1, so the element is n - 1.
        return heard.size() >= n ? heard[n - 1] : json();
    }

    // The event reports so far, in the order the page heard them.
    std::vector<json> events() const {
        // Only event reports carry seq; ready and later reports are left out.
        std::vector<json> out;
        for (const auto& r : session->site().reports())
            if (r.contains("seq")) out.push_back(r);
        // Sorting by the page's seq restores the order heard, which arrival order at the server
        // does not keep.
        std::ranges::sort(out, {}, [](const json& r) { return r["seq"].get<int>(); });
        return out;
    }

    std::vector<json> events_named(const std::string& event) const {
        std::vector<json> out;
        for (const auto& r : events())
            if (r["event"] == event) out.push_back(r);
        return out;
    }

    // The client's download folder under the session's own data home, so each session writes to a
    // separate folder.
    [[nodiscard]] std::filesystem::path downloads() const {
        return session->home().data_home() / "com.kiru.client" / "Downloads";
    }

    std::unique_ptr<ClientSession> session;
    std::optional<WindowId> update_window;
};

// Compared as a whole; a byte-by-byte failure message would fill the log.
void expect_file_holds(const std::filesystem::path& file, const std::string& bytes) {
    const std::string held = read_bytes(file);
    // Holds only the sizes, because printing two installers would flood the log.
    EXPECT_TRUE(held == bytes) << file << " holds " << held.size() << " bytes, not the " << bytes.size() << " served";
}

std::uint32_t percent_of(std::uint64_t downloaded, std::uint64_t total) {
    // Rounded to the nearest percent. For example 65536 of 1000000 bytes gives 6.5536, reported as
    // 7.
    return static_cast<std::uint32_t>(std::round(static_cast<double>(downloaded) * 100.0 / static_cast<double>(total)));
}

// The progress of one download with a stated length: the first read, then one
// event per progress step of growth, the stated length reached, the closing event.
void expect_thinned_progress(const std::vector<json>& progress, std::uint64_t total) {
    // At least the first read, the event that reaches the stated length, and the closing event.
    ASSERT_GE(progress.size(), 3u);
    // The raw payload must have exactly these keys in this order, with plain integers, and nothing
    // else.
    const std::regex shape(R"(^\{"downloaded":\d+,"total":\d+,"percent":\d+\}$)");
    std::uint64_t previous = 0;
    for (size_t i = 0; i < progress.size(); ++i) {
        const std::string raw = progress[i]["raw"];
        ASSERT_TRUE(std::regex_match(raw, shape)) << raw;
        const json p = json::parse(raw);
        const std::uint64_t downloaded = p["downloaded"];
        EXPECT_EQ(p["total"], total) << raw;
        EXPECT_EQ(p["percent"], percent_of(downloaded, total)) << raw;
        const bool closing = i + 1 == progress.size();
        const bool reached = i + 2 == progress.size();
        // The last two events both report the full length, so they are excluded from the growth
        // checks.
        if (closing || reached) {
            EXPECT_EQ(downloaded, total) << raw;
            continue;
        }
        // Growth is measured from the last middle event, since the page gets only the thinned
        // events.
        const std::uint64_t growth = downloaded - previous;
        if (i == 0) {
            EXPECT_GT(downloaded, 0u) << raw;
            EXPECT_LE(downloaded, kReadSize) << raw;
        } else {
            EXPECT_GE(growth, kProgressStep) << "event " << i << ": " << raw;
            EXPECT_LT(growth, kProgressStep + kReadSize) << "event " << i << ": " << raw;
        }
        previous = downloaded;
    }
    // No step's worth of growth goes unreported before the stated length is reached.
    EXPECT_LT(total - previous, kProgressStep + kReadSize);
}

TEST_F(UpdateFlowTest, AClickDownloadsTheSignedInstallerOpensItAndEndsTheClient) {
    const std::string& installer = InstallerImages::get().signed_bytes();
    ASSERT_NO_FATAL_FAILURE(start(installer));
    ASSERT_NO_FATAL_FAILURE(click_upgrade());

    const json done = wait_for_event("update-done");
    // The done event's payload is JSON null.
    EXPECT_EQ(done["raw"], "null");
    const auto path = downloads() / "KIRU-setup.exe";
    // The default handler's line shows the client asked to open the saved file.
    EXPECT_TRUE(session->default_handler().wait_for_line(path.string(), kStepTimeout))
        << session->client().transcript();
    const auto status = session->client().wait_exit(kStepTimeout);
    ASSERT_TRUE(status.has_value()) << session->client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();

    const auto heard = events();
    std::vector<json> progress;
    for (const auto& e : heard)
        if (e["event"] == "update-progress") progress.push_back(e);
    ASSERT_FALSE(heard.empty());
    // Every event before update-done is progress, and none follows it.
    EXPECT_EQ(heard.back()["event"], "update-done") << "the closing progress comes before update-done";
    EXPECT_EQ(progress.size() + 1, heard.size()) << json(heard).dump();
    expect_thinned_progress(progress, installer.size());
    // The installer is opened exactly once.
    EXPECT_EQ(session->default_handler().lines(), std::vector<std::string>{path.string()});
    expect_file_holds(path, installer);
}

TEST_F(UpdateFlowTest, ATamperedInstallerIsReportedNotOpenedAndAClickDownloadsItAgain) {
    const std::string& installer = InstallerImages::get().tampered_bytes();
    ASSERT_NO_FATAL_FAILURE(start(installer));
    const std::string expected = R"({"message":"下载更新失败：The digital signature of the object did not verify."})";
    ASSERT_NO_FATAL_FAILURE(click_upgrade());
    EXPECT_EQ(wait_for_event("update-error")["raw"], expected);
    // A later report means the page's version call was answered after the error.
    EXPECT_TRUE(session->site().wait_for_report([](const json& r) { return r.contains("later"); }, kStepTimeout))
        << "the client answers commands after the failure\n" << session->client().transcript();

    // The second click waits for the error box, so it hits the button only after the page has
    // re-enabled it.
    ASSERT_NO_FATAL_FAILURE(click_upgrade(/*after_failure=*/true));
    EXPECT_EQ(wait_for_event("update-error", 2)["raw"], expected);
    expect_file_holds(downloads() / "KIRU-setup.exe", installer);
    // The second download does not overwrite the first; it is saved under a " (1)" suffix.
    expect_file_holds(downloads() / "KIRU-setup (1).exe", installer);
    // Waits until both failure lines are logged before comparing their full text.
    EXPECT_TRUE(wait_until([&] { return error_lines_with(session->client(), "download installer failed").size() == 2; },
                           kStepTimeout));
    EXPECT_EQ(error_lines_with(session->client(), "[kiru] download installer failed: "),
              std::vector<std::string>(2, "[kiru] download installer failed: The digital signature of the object did "
                                          "not verify."));
    EXPECT_TRUE(session->default_handler().lines().empty());
    // A zero wait shows the client is still running after two failures.
    EXPECT_FALSE(session->client().wait_exit(0ms).has_value());
}

TEST_F(UpdateFlowTest, AMissingInstallerIsReportedWithTheStatusAndLeavesNoFile) {
    ASSERT_NO_FATAL_FAILURE(start(std::nullopt));
    ASSERT_NO_FATAL_FAILURE(click_upgrade());
    EXPECT_EQ(wait_for_event("update-error")["raw"], R"({"message":"下载更新失败：download http 404 Not Found"})");
    // A 404 fails before any byte is read, so no progress is reported.
    EXPECT_TRUE(events_named("update-progress").empty());
    EXPECT_TRUE(session->site().wait_for_report([](const json& r) { return r.contains("later"); }, kStepTimeout));
    // A failed request leaves no partial file behind.
    EXPECT_FALSE(std::filesystem::exists(downloads() / "KIRU-setup.exe"));
    EXPECT_EQ(error_lines_with(session->client(), "[kiru] download installer failed: "),
              std::vector<std::string>{"[kiru] download installer failed: download http 404 Not Found"});
}

TEST_F(UpdateFlowTest, AnInstallerWithoutADefaultHandlerIsReportedWithItsPathAndTheClientEnds) {
    const std::string& installer = InstallerImages::get().signed_bytes();
    ASSERT_NO_FATAL_FAILURE(start(installer, {.has_default_handler = false}));
    ASSERT_NO_FATAL_FAILURE(click_upgrade());
    const json done = wait_for_event("update-done");
    const json error = wait_for_event("update-error");
    // seq shows the download completed before the open failed.
    EXPECT_LT(done["seq"], error["seq"]);
    const std::string prefix = "[kiru] open installer failed: ";
    const auto logged = session->client().wait_for_line(prefix, kStepTimeout);
    ASSERT_TRUE(logged.has_value()) << session->client().transcript();
    // The reason is whatever follows the prefix on the logged line; wait_for_line matched the
    // prefix, so find succeeds.
    const std::string reason = logged->substr(logged->find(prefix) + prefix.size());
    EXPECT_FALSE(reason.empty());
    const auto path = downloads() / "KIRU-setup.exe";
    // The parsed payload must equal a message built from the saved path and that same reason,
    // joined by newlines.
    EXPECT_EQ(json::parse(error["raw"].get<std::string>()),
              json({{"message", "安装包已下载到：\n" + path.string() + "\n请手动打开安装。\n" + reason}}));
    const auto status = session->client().wait_exit(kStepTimeout);
    ASSERT_TRUE(status.has_value()) << session->client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
    expect_file_holds(path, installer);
    EXPECT_TRUE(session->default_handler().lines().empty());
}

// An address as the site wrote it, the request the client sends for it and the file it saves.
struct AddressRow {
    std::string name;
    // How the version reply writes the installer's address and where the site serves it.
    InstallerSite site;
    // The exact target the client must request, with its encoding.
    std::string request_target;
    // The name the file must be saved under in the download folder.
    std::string file_name;
};

// Uses the row's name in test output.
void PrintTo(const AddressRow& row, std::ostream* out) { *out << row.name; }

class InstallerAddressTest : public UpdateFlowTest, public ::testing::WithParamInterface<AddressRow> {};

TEST_P(InstallerAddressTest, TheInstallerIsAskedForAndSavedUnderTheParsedAddress) {
    const AddressRow& row = GetParam();
    const std::string& installer = InstallerImages::get().signed_bytes();
    ASSERT_NO_FATAL_FAILURE(start(installer, row.site));
    ASSERT_NO_FATAL_FAILURE(click_upgrade());

    const auto path = downloads() / row.file_name;
    EXPECT_TRUE(session->default_handler().wait_for_line(path.string(), kStepTimeout))
        << session->client().transcript();
    const auto status = session->client().wait_exit(kStepTimeout);
    ASSERT_TRUE(status.has_value()) << session->client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
    std::vector<std::string> asked_for;
    for (const RecordedRequest& request : session->site().requests())
        if (request.path.starts_with("/files")) asked_for.push_back(request.method + " " + request.target);
    EXPECT_EQ(asked_for, std::vector<std::string>{"GET " + row.request_target});
    // Any update-error would show the address was not handled.
    EXPECT_EQ(events_named("update-error"), std::vector<json>{});
    expect_file_holds(path, installer);
}

// Blank: the space is percent-encoded in the request, and the file name keeps that encoding.
// Backslash: it becomes a slash, the space in the query is encoded, and the query stays out of the
// file name. NonAscii: the name is requested and saved in its percent-encoded UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    Paths, InstallerAddressTest,
    ::testing::Values(
        AddressRow{"Blank",
                   {.written_path = "/files/KIRU setup.exe", .served_path = "/files/KIRU setup.exe"},
                   "/files/KIRU%20setup.exe", "KIRU%20setup.exe"},
        AddressRow{"BackslashAndBlankInTheQuery",
                   {.written_path = "/files\\KIRU-setup.exe?v=0.3 beta", .served_path = "/files/KIRU-setup.exe"},
                   "/files/KIRU-setup.exe?v=0.3%20beta", "KIRU-setup.exe"},
        AddressRow{"NonAscii",
                   {.written_path = "/files/安装程序.exe", .served_path = "/files/安装程序.exe"},
                   "/files/%E5%AE%89%E8%A3%85%E7%A8%8B%E5%BA%8F.exe", "%E5%AE%89%E8%A3%85%E7%A8%8B%E5%BA%8F.exe"}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace e2e

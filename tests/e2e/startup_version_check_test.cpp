// The real client's start-up version check against a version interface on
// loopback that the test answers: what it asks, the one line it writes for
// each kind of reply, and that the client goes on working afterwards.
#include <gtest/gtest.h>

#include "client_session.h"
#include "version_site.h"

namespace e2e {
namespace {

constexpr Timeout kStartTimeout = 60s;

// Once the step is released the page calls the update commands, which no
// update window or record stands behind, and reports their answers.
constexpr const char* kCommandsAfterStep = R"JS(
kiruStep('version-answered').then(async function () {
  kiruReport({
    info: await kiruCall('get_update_info'),
    download: await kiruCall('start_update_download'),
    resize: await kiruCall('resize_update_window', {withProgress: true})
  });
});
)JS";

SiteRun start_run(const std::string& page_path) {
    SiteRun run = start_site_run();
    if (run.session) run.session->site().page(page_path, command_page(run.session->site(), "", kCommandsAfterStep));
    return run;
}

bool is_version_request(const RecordedRequest& r) { return r.path == kVersionPath; }
bool is_commands_report(const nlohmann::json& j) { return j.contains("info"); }

// The page still reaches the client's commands, and their answers say that nothing was stored.
void expect_commands_answer_without_update(ClientSession& session) {
    const auto report = session.site().wait_for_report(is_commands_report, kStartTimeout);
    ASSERT_TRUE(report.has_value()) << session.client().transcript();
    EXPECT_EQ((*report)["info"], nlohmann::json({{"err", "no pending update"}}));
    EXPECT_EQ((*report)["download"], nlohmann::json({{"err", "暂无本平台安装包下载地址"}}));
    EXPECT_EQ((*report)["resize"], nlohmann::json({{"err", "update window not found"}}));
}

// Closing the main window ends the client with code 0; by then every line
// it wrote is in, so the list of its own lines is complete.
void expect_exit_with_lines(ClientSession& session, const std::vector<std::string>& expected) {
    const auto window = session.wait_for_main_window(kStartTimeout);
    ASSERT_TRUE(window.has_value()) << session.client().transcript();
    ASSERT_TRUE(request_window_close(session.x().display(), *window).ok());
    const auto status = session.client().wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << session.client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe();
    ASSERT_TRUE(session.client().wait_for_output_end(30s));
    EXPECT_EQ(kiru_lines(session.client()), expected) << session.client().transcript();
}

TEST(VersionCheckTest, AsksTheSiteVersionInterfaceWithOnlyTheVersionAndPlatform) {
    auto run = start_run("/app/home");
    ASSERT_TRUE(run.session);
    LoopbackServer& site = run.session->site();
    serve_version_reply(site, *run.steps, {200, R"({"success":true,"data":{"force_update":false}})"});
    const std::string base = site.url("/app/home?from=client#top");
    ASSERT_TRUE(launch_client(run, base));

    const auto request = site.wait_for_request(is_version_request, kStartTimeout);
    ASSERT_TRUE(request.has_value()) << run.session->client().transcript();
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->target, "/api/client/version?version=0.2.0&platform=windows");
    const std::string agent = request->header("User-Agent");
    EXPECT_TRUE(agent.ends_with(" KIRUClient/0.2.0")) << agent;
    const auto page = site.wait_for_request([](const RecordedRequest& r) { return r.path == "/app/home"; },
                                            kStartTimeout);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->target, "/app/home?from=client");
    EXPECT_EQ(page->header("User-Agent"), agent) << "the check and the main window use one user agent";

    expect_commands_answer_without_update(*run.session);
    EXPECT_EQ(std::ranges::count_if(site.requests(), is_version_request), 1);
    expect_exit_with_lines(*run.session, {"[kiru] CLIENT_BASE_URL => " + base});
}

struct ReplyCase {
    std::string name;
    VersionReply reply;
    std::optional<std::string> line;  // the one line the check writes, if any
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << c.name; }

class VersionReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(VersionReplyTest, WritesItsOneLineOrNoneAndTheClientGoesOn) {
    const ReplyCase& c = GetParam();
    auto run = start_run("/");
    ASSERT_TRUE(run.session);
    serve_version_reply(run.session->site(), *run.steps, c.reply);
    const std::string base = run.session->site().url("/");
    ASSERT_TRUE(launch_client(run, base));

    std::vector<std::string> expected{"[kiru] CLIENT_BASE_URL => " + base};
    if (c.line) {
        EXPECT_TRUE(run.session->client().wait_for_line([&](const std::string& l) { return l == *c.line; },
                                                       kStartTimeout))
            << run.session->client().transcript();
        expected.push_back(*c.line);
    }
    // The page's commands run only after the reply went out, so a line that
    // the check would write has come by the time the client has closed.
    expect_commands_answer_without_update(*run.session);
    expect_exit_with_lines(*run.session, expected);
}

const std::string kFailed = "[kiru] version check failed: ";

INSTANTIATE_TEST_SUITE_P(
    Replies, VersionReplyTest,
    ::testing::Values(
        ReplyCase{"NoContent", {204, ""}, kFailed + "error decoding response body"},
        ReplyCase{"ServerError", {500, R"({"success":true,"data":{"force_update":true}})"},
                  kFailed + "version api http 500 Internal Server Error"},
        ReplyCase{"NotJson", {200, "<html>maintenance</html>"}, kFailed + "error decoding response body"},
        ReplyCase{"SuccessFalse", {200, R"({"success":false,"data":{"force_update":true}})"},
                  kFailed + "version api success=false"},
        ReplyCase{"DataAbsent", {200, R"({"success":true})"}, kFailed + "version api missing data"},
        ReplyCase{"NoForcedUpdate", {200, R"({"success":true,"data":{"force_update":false}})"}, std::nullopt},
        ReplyCase{"BlankWindowsAddress",
                  {200, R"({"success":null,"data":{"force_update":true,"download":{"windows":" \t "}}})"},
                  "[kiru] force update skipped: no platform download url"}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(VersionCheckTest, AServerThatNeverAnswersFailsTheCheckAfterTwelveSeconds) {
    auto run = start_run("/");
    ASSERT_TRUE(run.session);
    run.session->site().get(kVersionPath, [never = run.steps->waiter("never")](const httplib::Request&,
                                                                              httplib::Response& res) {
        // Holds the connection without a word until the test is over.
        (void)never();
        res.status = 204;
    });
    const std::string base = run.session->site().url("/");
    ASSERT_TRUE(launch_client(run, base));

    ASSERT_TRUE(run.session->site().wait_for_request(is_version_request, kStartTimeout))
        << run.session->client().transcript();
    const auto asked = std::chrono::steady_clock::now();
    const std::string line = kFailed + "operation timed out: no response within 12 s";
    ASSERT_TRUE(run.session->client().wait_for_line([&](const std::string& l) { return l == line; }, 30s))
        << run.session->client().transcript();
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 11500ms);

    run.steps->release("version-answered");
    expect_commands_answer_without_update(*run.session);
    expect_exit_with_lines(*run.session, {"[kiru] CLIENT_BASE_URL => " + base, line});
}

}  // namespace
}  // namespace e2e

// The demo site that scripts/demo.sh puts in front of the client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "process.h"
#include "tool_paths.h"

namespace e2e {
namespace {

// A port of 0 means the port was never learned, and the tests assert against that.
struct RunningSite {
    std::unique_ptr<Process> process;
    int port = 0;
};

RunningSite start_site(std::vector<std::string> args) {
    // Asking for port 0 lets the site pick its own port, which it then announces in its listening
    // line.
    args.insert(args.begin(), {"--port", "0"});
    auto spawned = Process::spawn({.executable = paths::demo_site(), .args = args, .env = Environment::minimal(),
                                   .inherited_fds = {}});
    EXPECT_TRUE(spawned.ok()) << spawned.error().message;
    // On a failed spawn the result has no process and port 0.
    if (!spawned) return {};
    RunningSite site{std::move(*spawned), 0};
    const auto line = site.process->wait_for_line("listening on http://127.0.0.1:", 30s);
    EXPECT_TRUE(line.has_value()) << site.process->transcript();
    std::smatch m;
    if (line && std::regex_search(*line, m, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) site.port = std::stoi(m[1]);
    return site;
}

nlohmann::json version_reply(httplib::Client& client) {
    // The query presents the client as version 0.2.0 on windows.
    auto res = client.Get("/api/client/version?version=0.2.0&platform=windows");
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
    return nlohmann::json::parse(res->body);
}

TEST(DemoSiteTest, VersionApiAnswersNoUpdateUntilSwitchedToAForcedOneOnItsOwnInstaller) {
    auto site = start_site({});
    ASSERT_NE(site.port, 0);
    httplib::Client client("127.0.0.1", site.port);
    EXPECT_EQ(version_reply(client), nlohmann::json::parse(R"({"success":true,"data":{"force_update":false}})"));

    // The value maybe is refused with 400 and leaves the mode unchanged, as the later true and
    // false switches show.
    auto bad = client.Post("/api/demo/force-update?enabled=maybe", "", "text/plain");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    auto on = client.Post("/api/demo/force-update?enabled=true", "", "text/plain");
    ASSERT_TRUE(on);
    EXPECT_EQ(on->status, 200);

    const auto forced = version_reply(client);
    EXPECT_EQ(forced["success"], true);
    EXPECT_EQ(forced["data"]["force_update"], true);
    const std::string installer = forced["data"]["download"]["windows"];
    const std::string origin = "http://127.0.0.1:" + std::to_string(site.port);
    ASSERT_TRUE(installer.starts_with(origin + "/")) << installer;
    auto download = client.Get(installer.substr(origin.size()));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->status, 200);
    EXPECT_FALSE(download->body.empty());

    // Turning the forced update off goes back to the plain reply.
    auto off = client.Post("/api/demo/force-update?enabled=false", "", "text/plain");
    ASSERT_TRUE(off);
    EXPECT_EQ(version_reply(client)["data"]["force_update"], false);
}

TEST(DemoSiteTest, ForceUpdateFlagStartsWithAForcedUpdate) {
    // This flag starts the site in the forced mode that the other test only switches on at run
    // time.
    auto site = start_site({"--force-update"});
    ASSERT_NE(site.port, 0);
    httplib::Client client("127.0.0.1", site.port);
    EXPECT_EQ(version_reply(client)["data"]["force_update"], true);
}

TEST(DemoSiteTest, ServesItsPagesAndTheReportDownload) {
    auto site = start_site({});
    ASSERT_NE(site.port, 0);
    httplib::Client client("127.0.0.1", site.port);
    struct Case {
        std::string path;
        std::string content_type;
        std::string contains;
    };
    const std::vector<Case> cases{
        {"/", "text/html; charset=utf-8", "indexOf('KIRUClient')"},
        {"/links", "text/html; charset=utf-8", "target=\"_blank\""},
        {"/links", "text/html; charset=utf-8", "href=\"http://127.0.0.2:" + std::to_string(site.port) + "/\""},
        {"/links", "text/html; charset=utf-8", "href=\"mailto:"},
        {"/links", "text/html; charset=utf-8", "href=\"tel:"},
        {"/links", "text/html; charset=utf-8", "target=\"report\""},
        {"/links", "text/html; charset=utf-8", "window.open('http://127.0.0.2:" + std::to_string(site.port) + "/')"},
        {"/links", "text/html; charset=utf-8", "window.print()"},
        {"/files/report.pdf", "application/pdf", "%PDF-1.4"},
    };
    for (const auto& c : cases) {
        auto res = client.Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, 200) << c.path;
        EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type) << c.path;
        EXPECT_NE(res->body.find(c.contains), std::string::npos) << c.path << " lacks " << c.contains;
    }
    // The PDF is fetched again to check its attachment header. The site's log line then shows the
    // request was served with status 200.
    auto pdf = client.Get("/files/report.pdf");
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->get_header_value("Content-Disposition"), "attachment; filename=\"report.pdf\"");
    EXPECT_TRUE(site.process->wait_for_line("site GET /files/report.pdf 200", 30s)) << site.process->transcript();
}

TEST(DemoSiteTest, RefusesUnknownArguments) {
    // Each argument list must end the site with status 2: an unknown flag, a port above 65535, a
    // port that is not a number, and --port with no value.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"--port", "70000"},
                                                 {"--port", "12ab"}, {"--port"}}) {
        auto spawned = Process::spawn({.executable = paths::demo_site(), .args = args, .env = Environment::minimal(),
                                       .inherited_fds = {}});
        ASSERT_TRUE(spawned.ok());
        const auto status = (*spawned)->wait_exit(30s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->exited_with(2)) << args.front() << ": " << status->describe();
    }
}

}  // namespace
}  // namespace e2e

// The real client's start: the main window on the site address, with the
// client's user agent, its size limits, and the exit when it is closed.
#include <gtest/gtest.h>

#include "client_session.h"
#include "tool_paths.h"
#include "x_input.h"

namespace e2e {
namespace {

// The whole user agent, compared exactly with both the page request's header and what the loaded
// page reads from navigator.userAgent, so any change to the client's agent string fails both
// checks.
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/122.0.0.0 "
    "Safari/537.36 Edg/122.0.0.0 KIRUClient/0.2.0";
// One bound for every start-up wait: the page request, the page's report, the main window and an
// expected log line.
constexpr Timeout kStartTimeout = 60s;

// The page's only script sends one report with the agent and address the page itself sees. The
// tests can then check what the loaded page saw, not only what reached the server.
std::string reporting_page(const LoopbackServer& site) {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>startup</title></head><body><script>" +
           site.report_script() + "kiruReport({ua: navigator.userAgent, href: location.href});</script></body></html>";
}

// Matches only the plain GET of the site root, the request the main window makes for the reporting
// page.
bool is_page_request(const RecordedRequest& r) { return r.method == "GET" && r.path == "/"; }
bool is_page_report(const nlohmann::json& j) { return j.contains("ua"); }

// Starts a session, serves the reporting page at "/" and launches the client on loopback against
// it. If either step fails it records a nonfatal failure and returns null, so callers must assert
// on the pointer.
std::unique_ptr<ClientSession> launched_on_reporting_page() {
    auto session = ClientSession::start();
    EXPECT_TRUE(session.ok()) << session.error().message;
    if (!session) return nullptr;
    LoopbackServer& site = (*session)->site();
    // The page is served before launch because the client asks for "/" as soon as it starts.
    site.page("/", reporting_page(site));
    const auto launched = (*session)->launch({.client_base_url = site.url("/"), .network = Network::Loopback,
                                              .extra_env = {}});
    EXPECT_TRUE(launched.ok()) << launched.error().message;
    if (!launched) return nullptr;
    return std::move(*session);
}

TEST(StartupTest, MainWindowOpensTheSiteWithTheClientUserAgent) {
    auto session = launched_on_reporting_page();
    ASSERT_TRUE(session);
    const auto request = session->site().wait_for_request(is_page_request, kStartTimeout);
    ASSERT_TRUE(request.has_value()) << session->client().transcript();
    EXPECT_EQ(request->header("User-Agent"), kUserAgent);

    const auto report = session->site().wait_for_report(is_page_report, kStartTimeout);
    ASSERT_TRUE(report.has_value()) << session->client().transcript();
    EXPECT_EQ((*report)["ua"], kUserAgent);
    // An href equal to the served address shows the main window loaded the given address itself,
    // with no redirect or changed path.
    EXPECT_EQ((*report)["href"], session->site().url("/"));
    EXPECT_TRUE(session->wait_for_main_window(kStartTimeout).has_value());
}

TEST(StartupTest, LogsTheSiteAddressItChoseAndFallsBackToTheBuiltInOne) {
    struct Case {
        std::optional<std::string> client_base_url;  // "{port}" stands for the test site's port
        std::string logged;
        bool loads_test_site;
    };
    const std::string builtin = paths::default_site_url();
    const std::vector<Case> cases{
        {std::nullopt, builtin, false},
        {"", builtin, false},
        {"not a url", builtin, false},
        {"/relative/path", builtin, false},
        {"HTTP://127.0.0.1:{port}", "http://127.0.0.1:{port}/", true},
    };
    // Each case starts its own session, so ports, logs and recorded reports never mix between
    // cases.
    for (const auto& c : cases) {
        auto started = ClientSession::start();
        ASSERT_TRUE(started.ok()) << started.error().message;
        ClientSession& session = **started;
        session.site().page("/", reporting_page(session.site()));
        // Replaces only the first "{port}", which is enough because each case text holds at most
        // one.
        const auto with_port = [&](std::string text) {
            const std::string key = "{port}";
            if (const auto at = text.find(key); at != std::string::npos)
                text.replace(at, key.size(), std::to_string(session.site().port()));
            return text;
        };
        // nullopt leaves the variable unset, which the "" case does not.
        const auto given = c.client_base_url ? std::optional(with_port(*c.client_base_url)) : std::nullopt;
        const std::string label = given ? "CLIENT_BASE_URL=\"" + *given + "\"" : "CLIENT_BASE_URL unset";
        // The built-in site is no server of the test's: that client gets no network at all.
        const auto launched = session.launch({.client_base_url = given,
                                              .network = c.loads_test_site ? Network::Loopback : Network::None,
                                              .extra_env = {}});
        ASSERT_TRUE(launched.ok()) << launched.error().message;

        // The logged text also holds the placeholder, so it passes through with_port as well.
        const std::string expected = "[kiru] CLIENT_BASE_URL => " + with_port(c.logged);
        EXPECT_TRUE(session.client().wait_for_line([&](const std::string& l) { return l == expected; }, kStartTimeout))
            << label << "\nexpected: " << expected << "\n" << session.client().transcript();
        // Only the loopback case can load the test site, so only there is a page report awaited.
        if (c.loads_test_site) {
            EXPECT_TRUE(session.site().wait_for_report(is_page_report, kStartTimeout))
                << label << "\n" << session.client().transcript();
        }
    }
}

TEST(StartupTest, MainWindowIs1280By800AndCannotBeMadeSmallerThan900By600) {
    auto session = launched_on_reporting_page();
    ASSERT_TRUE(session);
    const auto window = session->wait_for_main_window(kStartTimeout);
    ASSERT_TRUE(window.has_value()) << session->client().transcript();
    const std::string& display = session->x().display();
    // Waiting for the report means the page has loaded before the window's size is read and
    // changed.
    ASSERT_TRUE(session->site().wait_for_report(is_page_report, kStartTimeout));

    auto geometry = window_geometry(display, *window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, 1280);
    EXPECT_EQ(geometry->height, 800);

    // 400 by 300 is below both minimum sides.
    ASSERT_TRUE(request_window_size(display, *window, 400, 300).ok());
    // The resize is applied asynchronously, so the test polls for any change from 1280 by 800 and
    // then expects the size clamped to 900 by 600.
    ASSERT_TRUE(wait_until(
        [&] {
            geometry = window_geometry(display, *window);
            return geometry && (geometry->width != 1280 || geometry->height != 800);
        },
        30s))
        << "the window kept its size after the resize request";
    EXPECT_EQ(geometry->width, 900);
    EXPECT_EQ(geometry->height, 600);
}

TEST(StartupTest, ClosingTheOnlyWindowEndsTheProcessWithCodeZero) {
    auto session = launched_on_reporting_page();
    ASSERT_TRUE(session);
    const auto window = session->wait_for_main_window(kStartTimeout);
    ASSERT_TRUE(window.has_value()) << session->client().transcript();
    ASSERT_TRUE(session->site().wait_for_report(is_page_report, kStartTimeout));

    // Asks for the window to close through the display, as a user's click on the close button
    // would.
    ASSERT_TRUE(request_window_close(session->x().display(), *window).ok());
    const auto status = session->client().wait_exit(30s);
    ASSERT_TRUE(status.has_value()) << "the client still runs after its window was closed\n"
                                    << session->client().transcript();
    EXPECT_TRUE(status->exited_with(0)) << status->describe() << "\n" << session->client().transcript();
}

}  // namespace
}  // namespace e2e

#include "update/version_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "raw_http_server.h"
#include "shell/user_agent.h"
#include "test_timeouts.h"

namespace {

using namespace std::chrono_literals;
using test_support::kLongTimeout;
using test_support::kShortTimeout;
using test_support::RawHttpServer;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

host::url::Url parse_url(const std::string& text) {
    auto url = host::url::parse(text);
    EXPECT_TRUE(url.ok()) << text;
    return url.value();
}

TEST(VersionRequestUrl, KeepsOnlyTheOriginOfTheBaseAndAddsTheTwoPairs) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.kiru.example/?from=client",
         "https://www.kiru.example/api/client/version?version=0.2.0&platform=windows"},
        {"http://127.0.0.1:5173", "http://127.0.0.1:5173/api/client/version?version=0.2.0&platform=windows"},
        {"http://user:secret@LOCALHOST:8080/app/page.html?from=client&x=1#top",
         "http://user:secret@localhost:8080/api/client/version?version=0.2.0&platform=windows"},
        {"https://site.example/a/b/?#", "https://site.example/api/client/version?version=0.2.0&platform=windows"},
    };
    for (const auto& [base, expected] : cases) {
        EXPECT_EQ(kiru::version_request_url(parse_url(base)).href(), expected) << base;
    }
}

TEST(VersionCheckHttpOptions, UseTheClientsUserAgentAndTwelveSecondsEach) {
    const host::http::Options options = kiru::version_check_http_options();
    EXPECT_EQ(options.user_agent, kiru::user_agent());
    EXPECT_EQ(options.head_timeout, 12s);
    EXPECT_EQ(options.body_timeout, 12s);
    EXPECT_EQ(options.body_deadline, host::http::BodyDeadline::WholeBody);
}

host::http::Options test_options() {
    host::http::Options options = kiru::version_check_http_options();
    options.head_timeout = kLongTimeout;
    options.body_timeout = kLongTimeout;
    return options;
}

// The outcome as one line of text, for comparing with a table.
std::string describe(const kiru::VersionCheckOutcome& outcome) {
    struct Describe {
        std::string operator()(const kiru::VersionCheckFailed& failed) const { return "failed: " + failed.reason; }
        std::string operator()(const kiru::NoForcedUpdate&) const { return "no forced update"; }
        std::string operator()(const kiru::ForcedUpdateSkipped&) const { return "skipped"; }
        std::string operator()(const kiru::ForcedUpdate& forced) const {
            const kiru::PendingUpdate& update = forced.update;
            return "forced: " + update.title + " | " + update.content + " | " + update.button_title + " | " +
                   update.download_url;
        }
    };
    return std::visit(Describe{}, outcome);
}

RawHttpServer::Script answer(std::string status, std::string body) {
    return [status = std::move(status), body = std::move(body)](int socket, const std::string&) {
        (void)RawHttpServer::send_all(socket, "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" +
                                                  "Content-Length: " + std::to_string(body.size()) +
                                                  "\r\nConnection: close\r\n\r\n" + body);
    };
}

TEST(CheckForForcedUpdate, SendsOnlyThePathTheTwoPairsAndTheUserAgent) {
    std::string request_head;
    RawHttpServer server([&](int socket, const std::string& head) {
        request_head = head;
        answer("200 OK", R"({"data":{"force_update":false}})")(socket, head);
    });

    const auto outcome =
        kiru::check_for_forced_update(parse_url(server.url("/app/page?from=client#section")), test_options());

    EXPECT_EQ(describe(outcome), "no forced update");
    EXPECT_THAT(request_head, StartsWith("GET /api/client/version?version=0.2.0&platform=windows HTTP/1.1\r\n"));
    EXPECT_THAT(request_head, HasSubstr("\r\nUser-Agent: " + kiru::user_agent() + "\r\n"));
    EXPECT_THAT(request_head, Not(HasSubstr("from=client")));
    EXPECT_THAT(request_head, Not(HasSubstr("section")));
}

struct ReplyCase {
    const char* name;
    std::string status;
    std::string body;
    std::string expected;
};

void PrintTo(const ReplyCase& row, std::ostream* out) { *out << row.name; }

class CheckReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(CheckReply, GivesTheOutcomeTheReplyCallsFor) {
    RawHttpServer server(answer(GetParam().status, GetParam().body));

    const auto outcome = kiru::check_for_forced_update(parse_url(server.url("/")), test_options());

    EXPECT_EQ(describe(outcome), GetParam().expected);
}

const char kDefaults[] = "发现新版本 | 有可用的新版本，更新后体验更好，建议现在升级。 | 立即升级";

// A reply padded with trailing blanks to `size` bytes.
std::string padded_reply(std::size_t size) {
    std::string body = R"({"data":{"force_update":false}})";
    body.resize(size, ' ');
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Replies, CheckReply,
    ::testing::Values(
        ReplyCase{"NoContent", "204 No Content", "", "failed: error decoding response body"},
        ReplyCase{"ServerError", "500 Internal Server Error", R"({"data":{"force_update":true}})",
                  "failed: version api http 500 Internal Server Error"},
        ReplyCase{"NotFound", "404 Not Found", "", "failed: version api http 404 Not Found"},
        ReplyCase{"UnknownStatus", "599 Whatever", "", "failed: version api http 599 <unknown status code>"},
        ReplyCase{"NotJson", "200 OK", "<html>maintenance</html>", "failed: error decoding response body"},
        ReplyCase{"EnvelopeWithoutForceUpdate", "200 OK", R"({"success":true,"data":{}})",
                  "failed: error decoding response body"},
        ReplyCase{"SuccessFalse", "200 OK",
                  R"({"success":false,"data":{"force_update":true,"download":{"windows":"https://dl.example/a.exe"}}})",
                  "failed: version api success=false"},
        ReplyCase{"SuccessNullCountsAsSuccess", "200 OK",
                  R"({"success":null,"data":{"force_update":true,"download":{"windows":"https://dl.example/a.exe"}}})",
                  std::string("forced: ") + kDefaults + " | https://dl.example/a.exe"},
        ReplyCase{"DataAbsent", "200 OK", R"({"success":true})", "failed: version api missing data"},
        ReplyCase{"DataNull", "200 OK", R"({"success":true,"data":null})", "failed: version api missing data"},
        ReplyCase{"ForceUpdateFalse", "200 OK",
                  R"({"data":{"force_update":false,"download":{"windows":"https://dl.example/a.exe"}}})",
                  "no forced update"},
        ReplyCase{"DownloadAbsent", "200 OK", R"({"data":{"force_update":true}})", "skipped"},
        ReplyCase{"WindowsAbsent", "200 OK", R"({"data":{"force_update":true,"download":{"macos":"m"}}})",
                  "skipped"},
        ReplyCase{"WindowsOnlyBlanks", "200 OK",
                  R"({"data":{"force_update":true,"download":{"windows":" \t\u3000\n"}}})", "skipped"},
        ReplyCase{"WindowsTrimmed", "200 OK",
                  R"({"data":{"force_update":true,"download":{"windows":"\u00a0 https://dl.example/a b.exe \r\n"}}})",
                  std::string("forced: ") + kDefaults + " | https://dl.example/a b.exe"},
        ReplyCase{"TitleAbsentContentEmpty", "200 OK",
                  R"({"data":{"force_update":true,"content":"","download":{"windows":"https://dl.example/a.exe"}}})",
                  "forced: 发现新版本 |  | 立即升级 | https://dl.example/a.exe"},
        ReplyCase{"NullTextsTakeDefaults", "200 OK",
                  R"([true,[true,null,null,null,["https://dl.example/a.exe",null]]])",
                  std::string("forced: ") + kDefaults + " | https://dl.example/a.exe"},
        // The reply is a few hundred bytes; memory is not given to an endless one.
        ReplyCase{"PaddedToOneMebibyte", "200 OK", padded_reply(1u << 20), "no forced update"},
        ReplyCase{"BeyondOneMebibyte", "200 OK", padded_reply((1u << 20) + 1), "failed: error decoding response body"},
        ReplyCase{"TextsKeptAsSent", "200 OK",
                  R"({"data":{"force_update":true,"title":" T ","content":"C","button_title":"",)"
                  R"("download":{"windows":"https://dl.example/a.exe"}}})",
                  "forced:  T  | C |  | https://dl.example/a.exe"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CheckForForcedUpdate, FollowsARedirectToTheReply) {
    RawHttpServer target(answer("200 OK", R"({"data":{"force_update":false}})"));
    RawHttpServer site(
        [&](int socket, const std::string&) {
            (void)RawHttpServer::send_all(socket, "HTTP/1.1 302 Found\r\nLocation: " + target.url("/reply") +
                                                      "\r\nContent-Length: 0\r\n\r\n");
        });

    const auto outcome = kiru::check_for_forced_update(parse_url(site.url("/")), test_options());

    EXPECT_EQ(describe(outcome), "no forced update");
}

TEST(CheckForForcedUpdate, AServerThatNeverAnswersFailsWithTheTimeout) {
    RawHttpServer server([](int socket, const std::string&) { RawHttpServer::wait_for_close(socket); });
    host::http::Options options = test_options();
    options.head_timeout = kShortTimeout;

    const auto outcome = kiru::check_for_forced_update(parse_url(server.url("/")), options);

    EXPECT_EQ(describe(outcome), "failed: operation timed out: no response within 300 ms");
}

TEST(CheckForForcedUpdate, ABodyNotInTimeIsADecodeFailure) {
    // The rest of the body never comes and the connection stays open: only the timeout ends the check.
    RawHttpServer server([](int socket, const std::string&) {
        if (RawHttpServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"data\":")) {
            RawHttpServer::wait_for_close(socket);
        }
    });
    host::http::Options options = test_options();
    options.body_timeout = kShortTimeout;

    const auto outcome = kiru::check_for_forced_update(parse_url(server.url("/")), options);

    EXPECT_EQ(describe(outcome), "failed: error decoding response body");
}

TEST(CheckForForcedUpdate, ARefusedConnectionFailsWithTheClientsText) {
    const std::uint16_t port = test_support::closed_loopback_port();

    const auto outcome = kiru::check_for_forced_update(
        parse_url("http://127.0.0.1:" + std::to_string(port) + "/"), test_options());

    EXPECT_THAT(describe(outcome), StartsWith("failed: error sending request: "));
}

TEST(VersionCheckLogLine, WritesALineOnlyForFailuresAndSkips) {
    EXPECT_EQ(kiru::version_check_log_line(kiru::VersionCheckFailed{"version api missing data"}),
              "[kiru] version check failed: version api missing data\n");
    EXPECT_EQ(kiru::version_check_log_line(kiru::ForcedUpdateSkipped{}),
              "[kiru] force update skipped: no platform download url\n");
    EXPECT_EQ(kiru::version_check_log_line(kiru::NoForcedUpdate{}), std::nullopt);
    EXPECT_EQ(kiru::version_check_log_line(kiru::ForcedUpdate{}), std::nullopt);
}

}  // namespace

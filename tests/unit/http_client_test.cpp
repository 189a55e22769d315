#include "host/http/http_client.h"
#include "host/http/status_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "raw_http_server.h"
#include "test_timeouts.h"

namespace {

using namespace std::chrono_literals;
using test_support::kLongTimeout;
using test_support::kShortTimeout;
using test_support::RawHttpServer;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A cpp-httplib server on 127.0.0.1, stopped and joined when it goes.
class LoopbackServer {
public:
    LoopbackServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~LoopbackServer() {
        server_.stop();
        thread_.join();
    }
    httplib::Server& routes() { return server_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

host::http::Options test_options(host::http::BodyDeadline rule = host::http::BodyDeadline::WholeBody) {
    host::http::Options options;
    options.user_agent = "KiruTest/1.0";
    options.head_timeout = kLongTimeout;
    options.body_timeout = kLongTimeout;
    options.body_deadline = rule;
    return options;
}

// What one get() handed to its handlers.
struct Seen {
    host::Result<void> result;
    std::vector<host::http::ResponseHead> heads;
    std::vector<std::size_t> chunk_sizes;
    std::string body;
};

Seen fetch(const std::string& url, const host::http::Options& options,
           const host::http::HeadHandler& accept = [](const host::http::ResponseHead&) {
               return host::Result<void>();
           }) {
    Seen seen{host::Result<void>(), {}, {}, {}};
    seen.result = host::http::get(
        url, options,
        [&](const host::http::ResponseHead& head) {
            seen.heads.push_back(head);
            return accept(head);
        },
        [&](std::string_view chunk) {
            seen.chunk_sizes.push_back(chunk.size());
            seen.body += chunk;
            return host::Result<void>();
        });
    return seen;
}

TEST(HttpClient, ReportsStatusStatedLengthAndSendsTheUserAgent) {
    LoopbackServer server;
    std::string user_agent;
    server.routes().Get("/teapot", [&](const httplib::Request& request, httplib::Response& response) {
        user_agent = request.get_header_value("User-Agent");
        response.status = 418;
        response.set_content("short and stout", "text/plain");
    });

    const Seen seen = fetch(server.url("/teapot"), test_options());

    ASSERT_TRUE(seen.result.ok()) << seen.result.error().message;
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].status, 418);
    EXPECT_EQ(seen.heads[0].content_length, 15u);
    EXPECT_EQ(seen.body, "short and stout");
    EXPECT_EQ(user_agent, "KiruTest/1.0");
}

TEST(HttpClient, AChunkedBodyStatesNoLength) {
    LoopbackServer server;
    server.routes().Get("/chunked", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
            sink.write("abc", 3);
            sink.write("def", 3);
            sink.done();
            return true;
        });
    });

    const Seen seen = fetch(server.url("/chunked"), test_options());

    ASSERT_TRUE(seen.result.ok()) << seen.result.error().message;
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].content_length, std::nullopt);
    EXPECT_EQ(seen.body, "abcdef");
}

TEST(HttpClient, DeliversALargeBodyInChunksOfAtMost64KiB) {
    LoopbackServer server;
    std::string payload(1'048'576 + 123, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>('a' + i % 26);
    server.routes().Get("/big", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(payload, "application/octet-stream");
    });

    const Seen seen = fetch(server.url("/big"), test_options());

    ASSERT_TRUE(seen.result.ok()) << seen.result.error().message;
    EXPECT_EQ(seen.heads[0].content_length, payload.size());
    EXPECT_EQ(seen.body, payload);
    for (const std::size_t size : seen.chunk_sizes) {
        EXPECT_GT(size, 0u);
        EXPECT_LE(size, host::http::kMaxChunkSize);
    }
}

// /hop/N redirects to /hop/N-1 (relative Location); /hop/0 answers 200.
void add_redirect_chain(LoopbackServer& server, int& requests) {
    server.routes().Get(R"(/hop/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
        ++requests;
        const int left = std::stoi(request.matches[1]);
        if (left == 0) {
            response.set_content("arrived", "text/plain");
            return;
        }
        response.status = left % 2 == 0 ? 302 : 307;
        response.set_header("Location", "/hop/" + std::to_string(left - 1));
        response.set_content("redirect body", "text/plain");
    });
}

TEST(HttpClient, FollowsTenRedirectsAndShowsOnlyTheFinalResponse) {
    LoopbackServer server;
    int requests = 0;
    add_redirect_chain(server, requests);

    const Seen seen = fetch(server.url("/hop/10"), test_options());

    ASSERT_TRUE(seen.result.ok()) << seen.result.error().message;
    EXPECT_EQ(requests, 11);
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].status, 200);
    EXPECT_EQ(seen.body, "arrived");
}

TEST(HttpClient, AnEleventhRedirectIsAnError) {
    LoopbackServer server;
    int requests = 0;
    add_redirect_chain(server, requests);

    const Seen seen = fetch(server.url("/hop/11"), test_options());

    ASSERT_FALSE(seen.result.ok());
    EXPECT_EQ(seen.result.error().message, "too many redirects (more than 10)");
    EXPECT_TRUE(seen.heads.empty());
    EXPECT_TRUE(seen.body.empty());
}

TEST(HttpClient, ARedirectToAnErrorShowsTheErrorStatus) {
    LoopbackServer server;
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/gone", 303);
    });
    server.routes().Get("/gone", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
    });

    const Seen seen = fetch(server.url("/moved"), test_options());

    ASSERT_TRUE(seen.result.ok()) << seen.result.error().message;
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].status, 404);
}

TEST(HttpClient, ARefusingHeadHandlerKeepsTheBodyUnread) {
    constexpr std::size_t kBodySize = 64u << 20;
    std::atomic<std::size_t> body_sent{0};
    {
        RawHttpServer server([&](int socket, const std::string&) {
            if (!RawHttpServer::send_all(socket, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: " +
                                                     std::to_string(kBodySize) + "\r\n\r\n")) {
                return;
            }
            const std::string piece(65'536, 'x');
            while (body_sent < kBodySize && RawHttpServer::send_all(socket, piece)) body_sent += piece.size();
        });

        const Seen seen = fetch(server.url("/fail"), test_options(), [](const host::http::ResponseHead& head) {
            return host::Result<void>(host::make_error("refused " + std::to_string(head.status)));
        });

        ASSERT_FALSE(seen.result.ok());
        EXPECT_EQ(seen.result.error().message, "refused 500");
        EXPECT_TRUE(seen.chunk_sizes.empty());
    }
    EXPECT_LT(body_sent, kBodySize);
}

TEST(HttpClient, AChunkHandlerErrorStopsTheTransfer) {
    LoopbackServer server;
    server.routes().Get("/body", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string(300'000, 'y'), "text/plain");
    });
    int chunks = 0;

    const auto result = host::http::get(
        server.url("/body"), test_options(), [](const host::http::ResponseHead&) { return host::Result<void>(); },
        [&](std::string_view) {
            ++chunks;
            return host::Result<void>(host::make_error("disk full"));
        });

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "disk full");
    EXPECT_EQ(chunks, 1);
}

TEST(HttpClient, AServerThatNeverAnswersRunsOutTheHeadTimeout) {
    RawHttpServer server([](int socket, const std::string&) { RawHttpServer::wait_for_close(socket); });
    host::http::Options options = test_options();
    options.head_timeout = kShortTimeout;

    const Seen seen = fetch(server.url("/silent"), options);

    ASSERT_FALSE(seen.result.ok());
    EXPECT_EQ(seen.result.error().message, "operation timed out: no response within 300 ms");
    EXPECT_TRUE(seen.heads.empty());
}

TEST(HttpClient, TimeoutsOfWholeSecondsAreToldInSeconds) {
    RawHttpServer server([](int socket, const std::string&) { RawHttpServer::wait_for_close(socket); });
    host::http::Options options = test_options();
    options.head_timeout = 1s;

    const Seen seen = fetch(server.url("/silent"), options);

    ASSERT_FALSE(seen.result.ok());
    EXPECT_EQ(seen.result.error().message, "operation timed out: no response within 1 s");
}

const char kPartialHead[] = "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n";

void stall_after_ten_bytes(int socket, const std::string&) {
    if (RawHttpServer::send_all(socket, std::string(kPartialHead) + "0123456789")) {
        RawHttpServer::wait_for_close(socket);
    }
}

// Every read gets data, but the body never ends: chunks of one byte follow
// each other until the client goes. The first comes with the head.
void trickle_forever(int socket, const std::string&) {
    const std::string chunk = "1\r\nz\r\n";
    std::string next = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk;
    while (RawHttpServer::send_all(socket, next)) {
        next = chunk;
        std::this_thread::sleep_for(20ms);
    }
}

struct BodyTimeoutCase {
    const char* name;
    RawHttpServer::Script script;
    host::http::BodyDeadline rule;
    const char* expected;
};

void PrintTo(const BodyTimeoutCase& row, std::ostream* out) { *out << row.name; }

class BodyTimeout : public ::testing::TestWithParam<BodyTimeoutCase> {};

TEST_P(BodyTimeout, EndsTheTransferWithItsOwnText) {
    RawHttpServer server(GetParam().script);
    host::http::Options options = test_options(GetParam().rule);
    options.body_timeout = kShortTimeout;

    const Seen seen = fetch(server.url("/slow"), options);

    ASSERT_FALSE(seen.result.ok());
    EXPECT_EQ(seen.result.error().message, GetParam().expected);
    ASSERT_EQ(seen.heads.size(), 1u);
    EXPECT_EQ(seen.heads[0].status, 200);
    EXPECT_FALSE(seen.body.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Rules, BodyTimeout,
    ::testing::Values(
        BodyTimeoutCase{"StallEachRead", stall_after_ten_bytes, host::http::BodyDeadline::EachRead,
                        "operation timed out: no data received within 300 ms"},
        BodyTimeoutCase{"StallWholeBody", stall_after_ten_bytes, host::http::BodyDeadline::WholeBody,
                        "operation timed out: body not received within 300 ms"},
        BodyTimeoutCase{"TrickleWholeBody", trickle_forever, host::http::BodyDeadline::WholeBody,
                        "operation timed out: body not received within 300 ms"}),
    [](const auto& row) { return std::string(row.param.name); });

// The read deadline starts with the head: a body that follows it a second
// later, well inside the timeout, is waited for.
TEST(HttpClient, ABodyThatFollowsTheHeadIsWaitedFor) {
    RawHttpServer server([](int socket, const std::string&) {
        if (!RawHttpServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n")) return;
        std::this_thread::sleep_for(1s);
        if (RawHttpServer::send_all(socket, "0123456789")) RawHttpServer::wait_for_close(socket);
    });

    const Seen seen = fetch(server.url("/later"), test_options(host::http::BodyDeadline::EachRead));

    EXPECT_TRUE(seen.result.ok()) << seen.result.error().message;
    EXPECT_EQ(seen.body, "0123456789");
}

// The caller's own work on a chunk is no silence of the server's: the whole
// response is sent at once, and its handler takes three times the read
// timeout.
TEST(HttpClient, ASlowChunkHandlerDoesNotRunOutTheReadTimeout) {
    RawHttpServer server([](int socket, const std::string&) {
        if (RawHttpServer::send_all(socket, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789")) {
            RawHttpServer::wait_for_close(socket);
        }
    });
    host::http::Options options = test_options(host::http::BodyDeadline::EachRead);
    options.body_timeout = kShortTimeout;
    std::string received;

    const auto result = host::http::get(
        server.url("/busy"), options, [](const host::http::ResponseHead&) { return host::Result<void>(); },
        [&](std::string_view chunk) {
            std::this_thread::sleep_for(3 * kShortTimeout);
            received += chunk;
            return host::Result<void>();
        });

    EXPECT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(received, "0123456789");
}

TEST(HttpClient, TheBytesBeforeAStallStillReachTheCaller) {
    RawHttpServer server(stall_after_ten_bytes);
    host::http::Options options = test_options(host::http::BodyDeadline::EachRead);
    options.body_timeout = kShortTimeout;

    const Seen seen = fetch(server.url("/slow"), options);

    ASSERT_FALSE(seen.result.ok());
    EXPECT_EQ(seen.body, "0123456789");
}

TEST(HttpClient, AConnectionCutShortIsAReadError) {
    RawHttpServer server([](int socket, const std::string&) {
        (void)RawHttpServer::send_all(socket, std::string(kPartialHead) + "only this much");
    });

    const Seen seen = fetch(server.url("/cut"), test_options());

    ASSERT_FALSE(seen.result.ok());
    EXPECT_THAT(seen.result.error().message, StartsWith("error reading response body: "));
    EXPECT_EQ(seen.body, "only this much");
}

TEST(HttpClient, ARefusedConnectionIsAReadableError) {
    const std::uint16_t port = test_support::closed_loopback_port();

    const Seen seen = fetch("http://127.0.0.1:" + std::to_string(port) + "/", test_options());

    ASSERT_FALSE(seen.result.ok());
    EXPECT_THAT(seen.result.error().message, StartsWith("error sending request: "));
    EXPECT_THAT(seen.result.error().message, HasSubstr("127.0.0.1 port " + std::to_string(port)));
    EXPECT_TRUE(seen.heads.empty());
}

TEST(HttpClient, AnAddressThatIsNoUrlIsAnError) {
    const Seen seen = fetch("not a url at all", test_options());

    ASSERT_FALSE(seen.result.ok());
    EXPECT_THAT(seen.result.error().message, StartsWith("error sending request: "));
}

TEST(HttpClient, OtherSchemesAreRefused) {
    const Seen seen = fetch("file:///etc/hostname", test_options());

    ASSERT_FALSE(seen.result.ok());
    EXPECT_THAT(seen.result.error().message, HasSubstr("file"));
    EXPECT_TRUE(seen.heads.empty());
}

// A certificate for 127.0.0.1 that signs itself, so no root vouches for it.
struct SelfSignedCertificate {
    SelfSignedCertificate() {
        key = EVP_EC_gen("P-256");
        certificate = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                   -1, -1, 0);
        X509_set_issuer_name(certificate, name);
        X509_sign(certificate, key, EVP_sha256());
    }
    SelfSignedCertificate(const SelfSignedCertificate&) = delete;
    SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;
    ~SelfSignedCertificate() {
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
};

TEST(HttpClient, RefusesACertificateThatNoSystemRootVouchesFor) {
    SelfSignedCertificate credentials;
    httplib::SSLServer server(credentials.certificate, credentials.key);
    bool served = false;
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        served = true;
        response.set_content("secret", "text/plain");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });

    const Seen seen = fetch("https://127.0.0.1:" + std::to_string(port) + "/", test_options());

    server.stop();
    thread.join();
    ASSERT_FALSE(seen.result.ok());
    EXPECT_THAT(seen.result.error().message, StartsWith("error sending request: "));
    EXPECT_THAT(seen.result.error().message, HasSubstr("certificate"));
    EXPECT_FALSE(served);
}

TEST(StatusText, PrintsTheCodeAndItsStandardPhrase) {
    const std::pair<int, const char*> cases[] = {
        {200, "200 OK"},
        {204, "204 No Content"},
        {301, "301 Moved Permanently"},
        {404, "404 Not Found"},
        {418, "418 I'm a teapot"},
        {429, "429 Too Many Requests"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {511, "511 Network Authentication Required"},
        {299, "299 <unknown status code>"},
        {306, "306 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {999, "999 <unknown status code>"},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(host::http::status_text(code), expected) << code;
}

}  // namespace

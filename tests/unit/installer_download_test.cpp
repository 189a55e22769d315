/*
 * Runs run_installer_download end to end against a local raw HTTP server, with a temporary home
 * folder. Its settings' callbacks record what it does in an Outcome: each event as its name and
 * JSON text, every path it tries to open, each exit call, and stderr. One signed test installer is
 * made per suite with a code signing kit, whose trust store is set up around each run. The cases
 * cover the address becoming both the request and the saved name, failures before or during the
 * transfer, signature checks afterwards, name choice around existing files and links, and an
 * installer that cannot be opened.
 */
#include "update/installer_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "raw_http_server.h"
#include "shell/user_agent.h"
#include "signed_installer.h"
#include "temp_folder.h"
#include "test_timeouts.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::kLongTimeout;
using test_support::kShortTimeout;
using test_support::RawHttpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string read_file(const fs::path& file) {
    // A missing file reads as an empty string, so a missing download fails the equality checks
    // without throwing.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    // A missing folder counts as empty; names are sorted so ElementsAre does not depend on
    // directory order.
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Answers every request with `head_fields` and `body`, then closes.
RawHttpServer::Script respond(std::string status_line, std::string head_fields, std::string body,
                              std::shared_ptr<std::string> request_seen = nullptr) {
    // Captures by value so the script outlives this call; the shared request_seen lets the test
    // read the request after the server answered. The fixed "Connection: close" makes closing the
    // socket end a body that states no length.
    return [=](int socket, const std::string& request) {
        if (request_seen) *request_seen = request;
        (void)RawHttpServer::send_all(socket, status_line + "\r\n" + head_fields + "Connection: close\r\n\r\n" + body);
    };
}

RawHttpServer::Script serve_file(const std::string& body, std::shared_ptr<std::string> request_seen = nullptr) {
    return respond("HTTP/1.1 200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n", body,
                   std::move(request_seen));
}

// How the chunks of a small body arrive is up to the network; whatever they
// are, the stated length and the end of the body each send an event.
void expect_complete_download(const std::vector<std::string>& events, const std::string& closing) {
    // At least one progress event, the closing progress event, and a final event; the last is left
    // to each caller to check.
    ASSERT_GE(events.size(), 3u);
    for (std::size_t i = 0; i + 1 < events.size(); ++i) EXPECT_THAT(events[i], StartsWith("update-progress "));
    EXPECT_EQ(events[events.size() - 2], closing);
}

// Everything the download did to its surroundings.
struct Outcome {
    std::vector<std::string> events;  // name and payload, one text each
    std::vector<fs::path> opened;
    int exits = 0;
    std::string stderr_text;
};

class InstallerDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The installer is signed once and shared by every case; the work folder is removed when
        // this returns, so only its bytes are kept.
        kit_ = std::make_unique<test_support::CodeSigningKit>();
        TempFolder work;
        test_support::write_minimal_pe(work.path() / "plain.exe");
        kit_->sign(work.path() / "plain.exe", work.path() / "signed.exe", test_support::Signer::Trusted);
        // Held through a raw pointer and freed in TearDownTestSuite.
        signed_installer_ = new std::string(read_file(work.path() / "signed.exe"));
    }
    static void TearDownTestSuite() {
        kit_.reset();
        delete signed_installer_;
    }

    Outcome run(const std::string& url, host::Result<void> open_result = {}) {
        Outcome outcome;
        kiru::InstallerDownloadSettings settings;
        settings.fetch.head_timeout = kLongTimeout;
        settings.fetch.read_timeout = read_timeout_;
        // The folder is created only when asked for, ignoring errors, so a file standing in its
        // place reaches the code under test.
        settings.fetch.download_folder = [this] {
            std::error_code ignored;
            fs::create_directories(downloads(), ignored);
            return downloads();
        };
        // Each event is stored as its name, a space and the payload's dump, e.g. "update-done
        // null".
        settings.fetch.emit = [&](std::string_view name, const nlohmann::ordered_json& payload) {
            outcome.events.push_back(std::string(name) + " " + payload.dump());
        };
        settings.open_installer = [&](const fs::path& installer) {
            outcome.opened.push_back(installer);
            return open_result;
        };
        // No pause after a failed open, so that case does not wait.
        settings.open_failure_pause = 0ms;
        settings.exit_app = [&] { ++outcome.exits; };

        // The kit's trust store is set up only for this run, while the download is verified.
        test_support::TrustStoreScope trust(*kit_);
        ::testing::internal::CaptureStderr();
        kiru::run_installer_download(url, settings);
        outcome.stderr_text = ::testing::internal::GetCapturedStderr();
        return outcome;
    }

    fs::path downloads() const { return home_.path() / "Downloads"; }
    static const std::string& signed_installer() { return *signed_installer_; }
    static std::string progress(std::uint64_t downloaded, std::uint64_t total, int percent) {
        return "update-progress {\"downloaded\":" + std::to_string(downloaded) + ",\"total\":" +
               std::to_string(total) + ",\"percent\":" + std::to_string(percent) + "}";
    }

    TempFolder home_;
    // Only the case about a stall asks for a short one.
    std::chrono::milliseconds read_timeout_ = kLongTimeout;
    static std::unique_ptr<test_support::CodeSigningKit> kit_;
    static std::string* signed_installer_;
};

std::unique_ptr<test_support::CodeSigningKit> InstallerDownload::kit_;
std::string* InstallerDownload::signed_installer_ = nullptr;

TEST_F(InstallerDownload, ASignedInstallerIsSavedVerifiedOpenedAndTheClientExits) {
    auto request = std::make_shared<std::string>();
    RawHttpServer server(serve_file(signed_installer(), request));
    const std::uint64_t size = signed_installer().size();

    // The query must reach the request while the fragment must not, and neither belongs in the
    // saved name.
    const Outcome outcome = run(server.url("/files/KIRU-setup-0.3.0.exe?token=abc#x"));

    const fs::path saved = downloads() / "KIRU-setup-0.3.0.exe";
    expect_complete_download(outcome.events, progress(size, size, 100));
    EXPECT_EQ(outcome.events.back(), "update-done null");
    EXPECT_EQ(read_file(saved), signed_installer());
    EXPECT_THAT(outcome.opened, ElementsAre(saved));
    EXPECT_EQ(outcome.exits, 1);
    EXPECT_EQ(outcome.stderr_text, "");
    EXPECT_THAT(*request, StartsWith("GET /files/KIRU-setup-0.3.0.exe?token=abc HTTP/1.1\r\n"));
    EXPECT_THAT(*request, HasSubstr("\r\nUser-Agent: " + kiru::user_agent() + "\r\n"));
}

TEST_F(InstallerDownload, TheRequestAndTheFileNameBothComeFromTheParsedAddress) {
    struct Row {
        std::string written;  // the address's path and query, after the server's origin
        std::string request_line;
        std::string file_name;
    };
    // A space becomes %20 in the request and stays %20 in the file name, and a backslash is read
    // as a slash.
    const std::vector<Row> rows{
        {"/files/KIRU setup.exe", "GET /files/KIRU%20setup.exe HTTP/1.1", "KIRU%20setup.exe"},
        {"/files\\KIRU-setup.exe?v=0.3 beta#x y", "GET /files/KIRU-setup.exe?v=0.3%20beta HTTP/1.1",
         "KIRU-setup.exe"},
        {"/files/安装.exe", "GET /files/%E5%AE%89%E8%A3%85.exe HTTP/1.1", "%E5%AE%89%E8%A3%85.exe"},
        // Dot segments, however spelled, cannot climb out of the Downloads folder.
        {"/files/..\\%2e%2E\\..\\evil.exe", "GET /evil.exe HTTP/1.1", "evil.exe"},
        // Line breaks are dropped by the parser, so they can add no header to the request.
        {"/files/a.exe\r\nX-Injected: 1", "GET /files/a.exeX-Injected:%201 HTTP/1.1", "a.exeX-Injected:%201"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        auto request = std::make_shared<std::string>();
        RawHttpServer server(serve_file(signed_installer(), request));

        const Outcome outcome = run(server.url(row.written));

        EXPECT_THAT(*request, StartsWith(row.request_line + "\r\n"));
        // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing the whole binary
        // installer.
        EXPECT_TRUE(read_file(downloads() / row.file_name) == signed_installer()) << "nothing saved as " << row.file_name;
        EXPECT_THAT(outcome.opened, ElementsAre(downloads() / row.file_name));
        EXPECT_EQ(outcome.stderr_text, "");
    }
}

TEST_F(InstallerDownload, AnAddressThatDoesNotParseFailsBeforeAnyRequest) {
    std::atomic<int> requests = 0;
    RawHttpServer server([&](int socket, const std::string& request) {
        ++requests;
        serve_file(signed_installer())(socket, request);
    });
    const std::string port = std::to_string(server.port());
    // None of these parse: a path with no scheme or host, a port followed by a letter, and an IPv4
    // address in brackets.
    const std::vector<std::pair<std::string, std::string>> rows{
        {"/KIRU-setup.exe", "relative URL without a base"},
        {"http://127.0.0.1:" + port + "x/KIRU-setup.exe", "invalid port number"},
        {"http://[127.0.0.1]:" + port + "/KIRU-setup.exe", "invalid IPv6 address"},
    };
    for (const auto& [address, reason] : rows) {
        SCOPED_TRACE(address);
        const Outcome outcome = run(address);

        // The parser's reason follows "error sending request: "; the event puts a fixed prefix
        // before it and stderr puts "[kiru] download installer failed: ".
        const std::string text = "error sending request: " + reason;
        EXPECT_THAT(outcome.events, ElementsAre("update-error {\"message\":\"下载更新失败：" + text + "\"}"));
        EXPECT_EQ(outcome.stderr_text, "[kiru] download installer failed: " + text + "\n");
        EXPECT_TRUE(outcome.opened.empty());
        EXPECT_EQ(outcome.exits, 0);
    }
    // The count stays 0, showing each parse failure happens before a connection.
    EXPECT_EQ(requests, 0);
    EXPECT_THAT(names_in(downloads()), ElementsAre());
}

TEST_F(InstallerDownload, AnErrorStatusCreatesNoFile) {
    RawHttpServer server(respond("HTTP/1.1 404 Not Found", "Content-Length: 9\r\n", "not found"));

    const Outcome outcome = run(server.url("/files/KIRU-setup.exe"));

    EXPECT_THAT(outcome.events,
                ElementsAre(R"(update-error {"message":"下载更新失败：download http 404 Not Found"})"));
    EXPECT_EQ(outcome.stderr_text, "[kiru] download installer failed: download http 404 Not Found\n");
    // An error status leaves not even a partial file in Downloads.
    EXPECT_THAT(names_in(downloads()), ElementsAre());
    EXPECT_TRUE(outcome.opened.empty());
    EXPECT_EQ(outcome.exits, 0);
}

TEST_F(InstallerDownload, ATamperedInstallerIsKeptButNeverOpened) {
    std::string tampered = signed_installer();
    // Flipping one bit inside the code section leaves the signature in place but no longer
    // matching the content.
    tampered[test_support::kCodeSectionOffset + 5] ^= 0x01;
    RawHttpServer server(serve_file(tampered));

    const Outcome outcome = run(server.url("/files/KIRU-setup.exe"));

    const std::string text = "The digital signature of the object did not verify.";
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.back(), "update-error {\"message\":\"下载更新失败：" + text + "\"}");
    EXPECT_THAT(outcome.events, ::testing::Not(::testing::Contains("update-done null")));
    EXPECT_EQ(outcome.stderr_text, "[kiru] download installer failed: " + text + "\n");
    // The downloaded bytes stay on disk even though they are never opened.
    EXPECT_EQ(read_file(downloads() / "KIRU-setup.exe"), tampered);
    EXPECT_TRUE(outcome.opened.empty());
    EXPECT_EQ(outcome.exits, 0);
}

TEST_F(InstallerDownload, AnUnsignedInstallerIsRefusedAndARetryTakesANewName) {
    TempFolder work;
    test_support::write_minimal_pe(work.path() / "plain.exe");
    RawHttpServer server(serve_file(read_file(work.path() / "plain.exe")));

    // The first refused file stays on disk, so the second run must take the next numbered name.
    const Outcome first = run(server.url("/KIRU-setup.exe"));
    const Outcome retry = run(server.url("/KIRU-setup.exe"));

    for (const Outcome& outcome : {first, retry}) {
        EXPECT_EQ(outcome.events.back(),
                  R"(update-error {"message":"下载更新失败：No signature was present in the subject."})");
        EXPECT_TRUE(outcome.opened.empty());
    }
    // Sorted, the " (1)" name comes first because a space sorts before a dot.
    EXPECT_THAT(names_in(downloads()), ElementsAre("KIRU-setup (1).exe", "KIRU-setup.exe"));
}

TEST_F(InstallerDownload, AStallInTheBodyFailsAndLeavesThePartialFile) {
    const std::string half = signed_installer().substr(0, 700);
    // The head states the full length, then 700 bytes are sent and the connection is held open, so
    // the body just stops.
    RawHttpServer server([&](int socket, const std::string&) {
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(signed_installer().size()) +
                                 "\r\n\r\n";
        if (RawHttpServer::send_all(socket, head + half)) RawHttpServer::wait_for_close(socket);
    });
    // The expected message names 300 ms, the value kShortTimeout must have.
    read_timeout_ = kShortTimeout;

    const Outcome outcome = run(server.url("/KIRU-setup.exe"));

    const std::string timeout = "operation timed out: no data received within 300 ms";
    ASSERT_EQ(outcome.events.size(), 2u);
    EXPECT_THAT(outcome.events[0], StartsWith("update-progress "));
    EXPECT_EQ(outcome.events[1], "update-error {\"message\":\"下载更新失败：" + timeout + "\"}");
    EXPECT_EQ(outcome.stderr_text, "[kiru] download installer failed: " + timeout + "\n");
    // The partial file keeps exactly the 700 bytes received.
    EXPECT_EQ(read_file(downloads() / "KIRU-setup.exe"), half);
    EXPECT_TRUE(outcome.opened.empty());
}

TEST_F(InstallerDownload, ABodyOfNoStatedLengthEndsWithItsOwnSizeAsTheTotal) {
    // No Content-Length, so the body ends when the server closes the connection.
    RawHttpServer server(respond("HTTP/1.1 200 OK", "", signed_installer()));
    const std::uint64_t size = signed_installer().size();

    const Outcome outcome = run(server.url("/KIRU-setup.exe"));

    // Without a stated length only the first chunk and the end are reported.
    ASSERT_EQ(outcome.events.size(), 3u);
    // Before the end the total is unknown, so it reads 0 with percent 0; the final progress uses
    // the received size as the total.
    EXPECT_THAT(outcome.events[0], ::testing::MatchesRegex(R"(update-progress \{"downloaded":[0-9]+,"total":0,"percent":0\})"));
    EXPECT_EQ(outcome.events[1], progress(size, size, 100));
    EXPECT_EQ(outcome.events[2], "update-done null");
    EXPECT_EQ(outcome.exits, 1);
}

TEST_F(InstallerDownload, AnExistingFileOfTheSameNameIsLeftAlone) {
    fs::create_directories(downloads());
    std::ofstream(downloads() / "KIRU-setup.exe") << "older installer";
    RawHttpServer server(serve_file(signed_installer()));

    // "/files/" has no last segment, yet the file is still named KIRU-setup.exe; since that name
    // is taken, the download takes the " (1)" name.
    const Outcome outcome = run(server.url("/files/"));

    EXPECT_EQ(read_file(downloads() / "KIRU-setup.exe"), "older installer");
    EXPECT_EQ(read_file(downloads() / "KIRU-setup (1).exe"), signed_installer());
    EXPECT_THAT(outcome.opened, ElementsAre(downloads() / "KIRU-setup (1).exe"));
}

TEST_F(InstallerDownload, ALinkUnderTheInstallerNameIsNeverWrittenThrough) {
    fs::create_directories(downloads());
    const fs::path target = home_.path() / "outside.exe";
    // The link points to a file that does not exist yet, so writing through it would create
    // `target`.
    fs::create_symlink(target, downloads() / "KIRU-setup.exe");
    RawHttpServer server(serve_file(signed_installer()));

    const Outcome outcome = run(server.url("/KIRU-setup.exe"));

    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(read_file(downloads() / "KIRU-setup (1).exe"), signed_installer());
}

TEST_F(InstallerDownload, WhenEveryNumberedNameIsTakenOnlyAPlainFileIsOverwritten) {
    fs::create_directories(downloads());
    // Numbered names (1) through 10,000 are all taken, leaving only the plain name, which the test
    // treats as the last one tried.
    for (int n = 1; n <= 10'000; ++n) std::ofstream(downloads() / ("KIRU-setup (" + std::to_string(n) + ").exe"));
    const fs::path plain = downloads() / "KIRU-setup.exe";
    const fs::path target = home_.path() / "outside.exe";
    RawHttpServer server(serve_file(signed_installer()));

    // A regular file under the plain name is overwritten and then opened.
    std::ofstream(plain) << "older installer";
    const Outcome overwritten = run(server.url("/KIRU-setup.exe"));
    EXPECT_EQ(read_file(plain), signed_installer());
    fs::remove(plain);
    // A link under the plain name is refused with "File exists", and its target is never created.
    fs::create_symlink(target, plain);
    const Outcome refused = run(server.url("/KIRU-setup.exe"));

    EXPECT_THAT(overwritten.opened, ElementsAre(plain));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_THAT(refused.events, ElementsAre(R"(update-error {"message":"下载更新失败：File exists"})"));
}

TEST_F(InstallerDownload, AnInstallerThatCannotBeOpenedIsShownWithItsPathAndTheClientStillExits) {
    RawHttpServer server(serve_file(signed_installer()));

    const Outcome outcome = run(server.url("/KIRU-setup.exe"), host::make_error("no program for this file"));

    const fs::path saved = downloads() / "KIRU-setup.exe";
    ASSERT_GE(outcome.events.size(), 2u);
    EXPECT_EQ(outcome.events[outcome.events.size() - 2], "update-done null");
    // The expected text is built with the same JSON dump, so the newlines around the saved path
    // are escaped the same way; it ends with the open error.
    EXPECT_EQ(outcome.events.back(),
              nlohmann::ordered_json::object({{"message", "安装包已下载到：\n" + saved.string() +
                                                              "\n请手动打开安装。\nno program for this file"}})
                  .dump()
                  .insert(0, "update-error "));
    EXPECT_EQ(outcome.stderr_text, "[kiru] open installer failed: no program for this file\n");
    EXPECT_EQ(outcome.exits, 1);
}

TEST_F(InstallerDownload, AFolderThatCannotHoldTheFileFailsWithTheFileSystemsText) {
    // A regular file named Downloads makes the folder's creation fail quietly, so the error comes
    // from saving the file.
    std::ofstream(downloads()) << "a file where the folder should be";
    RawHttpServer server(serve_file(signed_installer()));

    const Outcome outcome = run(server.url("/KIRU-setup.exe"));

    EXPECT_THAT(outcome.events, ElementsAre(R"(update-error {"message":"下载更新失败：Not a directory"})"));
    EXPECT_EQ(outcome.stderr_text, "[kiru] download installer failed: Not a directory\n");
}

}  // namespace

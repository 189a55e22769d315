/*
 * Exercises the print command, external address opening and new-window handling on a TestApp with
 * no display. After end_loop, every post to the loop fails and writes kPostFailedLine to stderr.
 * Seeing that line therefore shows that an address was handed on, and its absence shows that it
 * was dropped before posting.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/external_links.h"
#include "shell/open_external_url.h"
#include "shell/print_page.h"
#include "test_app.h"

namespace {

const std::string kPostFailedLine =
    "[kiru] schedule open_url failed: runtime error: failed to send message to the webview\n";

// A successful reply prints as null, and a failure prints its message.
std::string describe(const host::Result<void>& reply) { return reply ? "null" : "error: " + reply.error().message; }

TEST(PrintPage, NeverPrintsAndNamesAMissingMainWindow) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"main"}, "error: use_js_print"},
        {{"main", "update"}, "error: use_js_print"},
        {{"update"}, "error: main window not found"},
        {{"Main"}, "error: main window not found"},
        {{}, "error: main window not found"},
    };
    // Labels match exactly, so Main is not main. Whenever main is present, the reply is the
    // use_js_print error, whatever other windows exist.
    for (const auto& [windows, expected] : cases) {
        const TestApp test;
        for (const std::string& label : windows) test.add_window(label);
        EXPECT_EQ(describe(kiru::print_page(test.app())), expected) << windows.size();
    }
}

struct ExternalUrlCase {
    const char* url;
    std::string reply;
    std::string log;  // with the loop gone, an address handed on to be opened shows here
};

class OpenExternalUrl : public ::testing::TestWithParam<ExternalUrlCase> {};

TEST_P(OpenExternalUrl, AnswersAtOnceAndHandsOnlyHttpAddressesOn) {
    const TestApp test;
    test.end_loop();
    ::testing::internal::CaptureStderr();
    // The reply is null even though the post failed, so open_external_url answers without waiting
    // on the loop. Surrounding whitespace, including U+3000 and a trailing newline, and an
    // upper-case scheme are all still accepted.
    const std::string reply = describe(kiru::open_external_url(test.app(), GetParam().url));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), GetParam().log);
    EXPECT_EQ(reply, GetParam().reply);
}

// Addresses that fail to parse or use another scheme are refused before any post, so their log is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Addresses, OpenExternalUrl,
    ::testing::Values(ExternalUrlCase{"https://site.example/a?b#c", "null", kPostFailedLine},
                      ExternalUrlCase{" \t\u3000HTTP://SITE.EXAMPLE\n", "null", kPostFailedLine},
                      ExternalUrlCase{"mailto:someone@site.example", "error: unsupported url scheme", ""},
                      ExternalUrlCase{"file:///etc/passwd", "error: unsupported url scheme", ""},
                      ExternalUrlCase{"javascript:alert(1)", "error: unsupported url scheme", ""},
                      ExternalUrlCase{"/relative/page", "error: relative URL without a base", ""},
                      ExternalUrlCase{"", "error: relative URL without a base", ""},
                      ExternalUrlCase{"https://", "error: empty host", ""},
                      ExternalUrlCase{"http://site.example:99999/", "error: invalid port number", ""}));

TEST(HandleNewWindow, HandsOnOnlyHttpAndHttpsAddresses) {
    const std::pair<const char*, std::string> cases[] = {
        {"https://site.example/popup", kPostFailedLine},
        {"http://127.0.0.1:5173/", kPostFailedLine},
        {"about:blank", ""},
        {"javascript:window.close()", ""},
        {"data:text/html,<script>alert(1)</script>", ""},
        {"file:///etc/passwd", ""},
        {"mailto:someone@site.example", ""},
    };
    for (const auto& [address, expected] : cases) {
        const TestApp test;
        test.end_loop();
        auto url = host::url::parse(address);
        ASSERT_TRUE(url.ok()) << address;
        ::testing::internal::CaptureStderr();
        // Every address here parses, so only the scheme decides whether it reaches a post; only
        // http and https do.
        kiru::handle_new_window(test.app(), url.value());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected) << address;
    }
}

}  // namespace

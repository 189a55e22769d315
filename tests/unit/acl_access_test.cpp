/*
 * Checks which command keys the table from kiru::build_access_control_table admits, for a given
 * call origin and window label. Each AccessCase gives a key, an origin and a label, and says
 * whether the call should be admitted. The origin is a URL with "{}" for the maker's domain, or
 * the exact word "local". One parameterised test turns the origin into a CallOrigin. It then
 * asserts that resolve_access returns at least one rule exactly when the case is admitted. The
 * table is built once per suite and shared through a static pointer, and AccessRules reuses it to
 * check which rules come back.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "context/access_control_tables.h"
#include "context/app_capability.h"

namespace {

using host::acl::AccessControlTable;
using host::acl::CallOrigin;

// A URL origin is written with "{}" standing for the maker's domain.
constexpr std::string_view local_page = "local";

std::string with_domain(std::string_view text) {
    std::string out(text);
    if (const auto at = out.find("{}"); at != std::string::npos) {
        out.replace(at, 2, kiru::maker_domain());
    }
    return out;
}

// One row of the parameter lists. The window label is passed as both the webview and the window
// label. admitted says whether any rule should match.
struct AccessCase {
    std::string key;
    std::string origin;
    std::string window;
    bool admitted;
};

// Lets gtest print a failing case with the domain already put in, so the printed origin is the
// exact text that was parsed.
std::ostream& operator<<(std::ostream& out, const AccessCase& c) {
    return out << c.key << " from " << with_domain(c.origin) << " in \"" << c.window << "\"";
}

class Access : public testing::TestWithParam<AccessCase> {
protected:
    // Built once for the whole suite and freed in TearDownTestSuite. Every parameterised instance
    // and AccessRules reads this same table, so a test that changed it would change what later
    // tests see.
    static void SetUpTestSuite() { table_ = new AccessControlTable(kiru::build_access_control_table()); }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static inline AccessControlTable* table_ = nullptr;
};

TEST_P(Access, AdmitsExactlyTheGrantedCalls) {
    const AccessCase& c = GetParam();
    // Declared in the test body because origin.url keeps only the address of the parsed URL. The
    // URL must stay alive until resolve_access has returned.
    std::optional<host::url::Url> url;
    CallOrigin origin;
    // Only the exact text "local" gives a local origin with no URL. Any other origin must parse as
    // a URL, or the case fails before the access check.
    if (c.origin == local_page) {
        origin.local = true;
    } else {
        auto parsed = host::url::parse(with_domain(c.origin));
        ASSERT_TRUE(parsed.ok()) << parsed.error().message;
        url = std::move(parsed.value());
        origin.url = &*url;
    }
    // Every key, including ungranted, misspelt and empty ones, must be a key the table checks.
    // Only then does an empty result show a refusal and not an unchecked key.
    ASSERT_TRUE(host::acl::is_checked(*table_, c.key));
    // The same label goes in as webview and window, so one case tests a label against both the
    // webview and the window patterns of the rules.
    const auto rules = host::acl::resolve_access(*table_, c.key, origin, c.window, c.window);
    // Admission means at least one matching rule. Which rules match is checked separately in
    // AccessRules.
    EXPECT_EQ(!rules.empty(), c.admitted);
}

INSTANTIATE_TEST_SUITE_P(
    MakerDomain, Access,
    testing::Values(AccessCase{"print_page", "https://{}/", "main", true},
                    AccessCase{"print_page", "https://www.{}/", "main", true},
                    AccessCase{"open_external_url", "https://a.b.{}/page?x=1#y", "main", true},
                    AccessCase{"open_external_url", "http://{}/", "main", true},
                    AccessCase{"open_external_url", "http://www.{}/", "update", true},
                    AccessCase{"plugin:event|listen", "https://www.{}/", "update", true},
                    AccessCase{"plugin:opener|open_url", "https://www.{}/", "main", true},
                    AccessCase{"plugin:window|theme", "http://a.b.{}/", "main", true},
                    AccessCase{"print_page", "https://{}:443/", "main", true},
                    AccessCase{"print_page", "https://{}:8443/", "main", false},
                    AccessCase{"print_page", "https://www.{}:8443/", "main", false},
                    AccessCase{"print_page", "http://{}:8080/", "main", false},
                    AccessCase{"print_page", "ftp://{}/", "main", false},
                    AccessCase{"print_page", "https://evil{}/", "main", false},
                    AccessCase{"print_page", "https://{}.evil.test/", "main", false},
                    AccessCase{"print_page", "https://www.{}.evil.test/", "main", false}));

INSTANTIATE_TEST_SUITE_P(
    Loopback, Access,
    testing::Values(AccessCase{"print_page", "http://localhost/", "main", true},
                    AccessCase{"print_page", "http://localhost:5173/app", "update", true},
                    AccessCase{"get_update_info", "http://127.0.0.1:8080/", "main", true},
                    AccessCase{"get_update_info", "http://127.0.0.1/", "update", true},
                    AccessCase{"print_page", "https://localhost/", "main", false},
                    AccessCase{"print_page", "https://localhost:8443/", "update", false},
                    AccessCase{"print_page", "https://127.0.0.1/", "main", false},
                    AccessCase{"print_page", "http://localhost.evil.test/", "main", false}));

// Local pages are admitted in "main" and "update" but refused in "settings", so the window label
// still limits local calls.
INSTANTIATE_TEST_SUITE_P(
    LocalPages, Access,
    testing::Values(AccessCase{"get_update_info", "local", "update", true},
                    AccessCase{"start_update_download", "local", "update", true},
                    AccessCase{"resize_update_window", "local", "update", true},
                    AccessCase{"print_page", "local", "main", true},
                    AccessCase{"get_update_info", "local", "settings", false}));

// The bridge judges every other address of the program's scheme as remote,
// and no remote pattern admits the scheme.
INSTANTIATE_TEST_SUITE_P(
    RemoteAddressesOfTheProgramsScheme, Access,
    testing::Values(AccessCase{"get_update_info", "kiru://evil.example/", "update", false},
                    AccessCase{"start_update_download", "kiru://localhost:8080/update.html", "update", false},
                    AccessCase{"print_page", "kiru://LOCALHOST/", "main", false},
                    AccessCase{"plugin:opener|open_url", "kiru://www.{}/", "main", false}));

// Labels must match the window patterns exactly and with the same case. "Main", "UPDATE", "main2",
// "other" and the empty label are refused even from an admitted origin.
INSTANTIATE_TEST_SUITE_P(
    WindowLabels, Access,
    testing::Values(AccessCase{"print_page", "https://www.{}/", "Main", false},
                    AccessCase{"print_page", "https://www.{}/", "UPDATE", false},
                    AccessCase{"print_page", "https://www.{}/", "main2", false},
                    AccessCase{"print_page", "https://www.{}/", "other", false},
                    AccessCase{"open_external_url", "https://www.{}/", "", false}));

// Keys are compared exactly. Keys that are never granted, case variants, a trailing space or
// slash, a longer name and the empty key all yield no rules.
INSTANTIATE_TEST_SUITE_P(
    UngrantedKeys, Access,
    testing::Values(AccessCase{"plugin:opener|open_path", "https://www.{}/", "main", false},
                    AccessCase{"plugin:opener|open_path", "local", "update", false},
                    AccessCase{"plugin:webview|print", "https://www.{}/", "main", false},
                    AccessCase{"plugin:webview|print", "local", "update", false},
                    AccessCase{"Print_page", "https://www.{}/", "main", false},
                    AccessCase{"print_page ", "https://www.{}/", "main", false},
                    AccessCase{"print_pages", "https://www.{}/", "main", false},
                    AccessCase{"PLUGIN:opener|open_url", "https://www.{}/", "main", false},
                    AccessCase{"plugin:opener|open_url/", "https://www.{}/", "main", false},
                    AccessCase{"", "https://www.{}/", "main", false}));

class AccessRules : public Access {};

// The rules of "open_external_url" are compared by address, so resolve_access returns pointers
// into the table's own rule vector. From a subdomain page only rules[2] matches, and for a local
// page only rules[0] matches.
TEST_F(AccessRules, ReturnsTheMatchingRulesOfTheKey) {
    const auto& rules = table_->allowed_commands.at("open_external_url");
    auto url = host::url::parse(with_domain("https://www.{}/"));
    ASSERT_TRUE(url.ok());
    const auto remote = host::acl::resolve_access(*table_, "open_external_url",
                                                  CallOrigin{false, &url.value()}, "main", "main");
    ASSERT_EQ(remote.size(), 1u);
    EXPECT_EQ(remote[0], &rules[2]);

    // The webview label "w" matches no pattern, but the window label "update" does. That is enough
    // for the local rule to admit the call.
    const auto local =
        host::acl::resolve_access(*table_, "open_external_url", CallOrigin{true, nullptr}, "w", "update");
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0], &rules[0]);
}

// A non-local origin with a null URL gets an empty result; the call does not fail.
TEST_F(AccessRules, RemoteOriginWithoutUrlIsRefused) {
    EXPECT_TRUE(host::acl::resolve_access(*table_, "print_page", CallOrigin{false, nullptr}, "main",
                                          "main")
                    .empty());
}

}  // namespace

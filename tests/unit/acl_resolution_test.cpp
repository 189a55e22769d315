/*
 * Tests kiru::resolve_capability, which turns an AppCapability and a map of permission manifests
 * into an AccessControlTable, and how that table then works with host::acl::resolve_access.
 * Fixture builds a small capability and two manifests, and each test changes its own copy before
 * resolving. The tests show four things. A denied command is refused for every origin and label.
 * Webview patterns are matched against the webview label only. has_app_manifest decides whether
 * app commands are checked. Bad input gives error values with exact messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "context/capability_resolution.h"
#include "host/acl/access_control.h"
#include "host/url/url.h"

namespace {

using host::acl::AccessControlTable;
using host::acl::CallOrigin;
using host::acl::PermissionDef;
using host::acl::PermissionManifest;
using host::acl::PermissionSet;

// Sets only the identifier and the two command lists and leaves the scope at its default.
// ScopedCommand shows that a permission with a scope set is refused.
PermissionDef permission(std::string identifier, std::vector<std::string> allow,
                         std::vector<std::string> deny = {}) {
    PermissionDef def;
    def.identifier = std::move(identifier);
    def.commands_allow = std::move(allow);
    def.commands_deny = std::move(deny);
    return def;
}

// A small world: one app permission, one plugin group with an allow and a
// deny permission and a default set that grants both.
struct Fixture {
    // Grants window "main", local pages and one remote pattern. It lists two permissions: a bare
    // name, which is looked up in "__app-acl__" as the UnknownPermission message shows, and a
    // "manifest:default" reference.
    kiru::AppCapability capability;
    std::map<std::string, PermissionManifest> manifests;

    Fixture() {
        capability.windows = {"main"};
        capability.local = true;
        capability.remote_urls = {"https://kiru.example/*"};
        capability.permissions = {"allow-print-page", "core:demo:default"};
        manifests["__app-acl__"].permissions.emplace("allow-print-page",
                                                     permission("allow-print-page", {"print_page"}));
        PermissionManifest demo;
        demo.permissions.emplace("allow-run", permission("allow-run", {"run"}));
        demo.permissions.emplace("deny-stop", permission("deny-stop", {}, {"stop"}));
        // Fields in order are the identifier, the description and the member permissions.
        demo.default_set = PermissionSet{"default", "", {"allow-run", "deny-stop"}};
        manifests["core:demo"] = demo;
    }
};

TEST(CapabilityResolution, DeniedRuleRefusesWhateverTheWindow) {
    // "stop" is both allowed and denied; the denial lists only the window "main".
    Fixture narrow;
    auto& stop = narrow.manifests["core:demo"].permissions.at("deny-stop");
    stop.commands_allow = {"stop"};
    stop.commands_deny = {"stop"};
    // Resolved only to collect denied_commands. The key is "plugin:demo|stop": the "core:" prefix
    // of the manifest key is dropped and the command is joined with "|".
    auto denials = kiru::resolve_capability(narrow.capability, narrow.manifests);
    ASSERT_TRUE(denials.ok()) << denials.error().message;
    ASSERT_TRUE(denials->denied_commands.contains("plugin:demo|stop"));
    // The allowed rules admit every window and webview, so only the denial can refuse.
    Fixture wide = narrow;
    wide.capability.windows = {"*"};
    wide.capability.webviews = {"*"};
    auto table = kiru::resolve_capability(wide.capability, wide.manifests);
    ASSERT_TRUE(table.ok()) << table.error().message;
    // The wide table's allow rules cover every window and webview, while the grafted denial lists
    // only "main". So any refusal below outside "main" must come from the denial applying whatever
    // the label.
    table->denied_commands = denials->denied_commands;
    // The key is also allowed, so an empty result cannot come from the key simply being absent.
    ASSERT_TRUE(table->allowed_commands.contains("plugin:demo|stop"));

    const auto page = host::url::parse("https://kiru.example/account");
    ASSERT_TRUE(page.ok());
    const CallOrigin local{true, nullptr};
    const CallOrigin remote{false, &page.value()};
    struct Call {
        const CallOrigin* origin;
        std::string webview;
        std::string window;
    };
    // Mixes local and remote origins with matching, other, differently cased and empty labels.
    const std::vector<Call> calls{
        {&local, "main", "main"},     {&local, "update", "update"}, {&local, "x", "Main"},
        {&local, "main", "other"},    {&local, "", ""},             {&remote, "main", "main"},
        {&remote, "panel", "update"}, {&remote, "x", "y"},
    };
    for (const Call& call : calls) {
        const std::string where = (call.origin->local ? "local" : "remote") + std::string(" page in webview \"") +
                                  call.webview + "\" of window \"" + call.window + "\"";
        EXPECT_TRUE(host::acl::resolve_access(*table, "plugin:demo|stop", *call.origin, call.webview, call.window)
                        .empty())
            << "a " << where;
        // The same calls must admit these two keys, which proves that the origin and labels
        // themselves pass and that only the denial refuses stop.
        for (const char* admitted : {"plugin:demo|run", "print_page"}) {
            EXPECT_FALSE(host::acl::resolve_access(*table, admitted, *call.origin, call.webview, call.window).empty())
                << admitted << " from a " << where;
        }
    }
}

// With no window patterns and the webview pattern "panel-*", webview "panel-1" is admitted even in
// window "main". A window label of "panel-1" with webview "main" gets nothing.
TEST(CapabilityResolution, WebviewLabelAdmitsBeforeWindowLabel) {
    Fixture f;
    f.capability.windows = {};
    f.capability.webviews = {"panel-*"};
    auto table = kiru::resolve_capability(f.capability, f.manifests);
    ASSERT_TRUE(table.ok()) << table.error().message;
    const CallOrigin local{true, nullptr};
    EXPECT_EQ(host::acl::resolve_access(*table, "print_page", local, "panel-1", "main").size(), 1u);
    EXPECT_TRUE(host::acl::resolve_access(*table, "print_page", local, "main", "panel-1").empty());
}

// has_app_manifest follows whether "__app-acl__" is present. Without it, the app command
// "print_page" is no longer checked, but the plugin key still is.
TEST(CapabilityResolution, OwnManifestFlagFollowsTheManifests) {
    Fixture f;
    auto with_app = kiru::resolve_capability(f.capability, f.manifests);
    ASSERT_TRUE(with_app.ok());
    EXPECT_TRUE(with_app->has_app_manifest);
    EXPECT_TRUE(host::acl::is_checked(*with_app, "print_page"));

    // The bare permission refers to "__app-acl__", so it is removed together with that manifest.
    f.capability.permissions = {"core:demo:default"};
    f.manifests.erase("__app-acl__");
    auto without_app = kiru::resolve_capability(f.capability, f.manifests);
    ASSERT_TRUE(without_app.ok());
    EXPECT_FALSE(without_app->has_app_manifest);
    EXPECT_FALSE(host::acl::is_checked(*without_app, "print_page"));
    EXPECT_TRUE(host::acl::is_checked(*without_app, "plugin:demo|run"));
}

// name becomes the test-name suffix. change alters a fresh Fixture, and message must equal the
// error text exactly.
struct ErrorCase {
    std::string name;
    void (*change)(Fixture&);
    std::string message;
};

class ResolutionError : public testing::TestWithParam<ErrorCase> {};

TEST_P(ResolutionError, IsAnErrorValue) {
    Fixture f;
    GetParam().change(f);
    auto table = kiru::resolve_capability(f.capability, f.manifests);
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().message, GetParam().message);
}

// Bare permission names are reported with their "__app-acl__:" prefix, and "nope:default" is
// reported as the unknown manifest "nope". Set, URL and glob errors quote the offending text and
// then give the reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolutionError,
    testing::Values(
        ErrorCase{"UnknownPermission",
                  [](Fixture& f) { f.capability.permissions.push_back("allow-nothing"); },
                  "unknown permission \"__app-acl__:allow-nothing\""},
        ErrorCase{"UnknownManifest",
                  [](Fixture& f) { f.capability.permissions.push_back("nope:default"); },
                  "unknown permission manifest \"nope\""},
        ErrorCase{"SetIncludesItself",
                  [](Fixture& f) {
                      // Uses -> on the optional default set, which relies on the fixture having
                      // set it.
                      f.manifests["core:demo"].default_set->permissions.push_back("core:demo:default");
                  },
                  "permission set core:demo:default includes itself"},
        ErrorCase{"BadUrlPattern",
                  [](Fixture& f) { f.capability.remote_urls = {"https://kiru.example/(\\d+)"}; },
                  "invalid URL pattern \"https://kiru.example/(\\d+)\": regular expression groups "
                  "are not supported"},
        ErrorCase{"BadWindowGlob", [](Fixture& f) { f.capability.windows = {"[main]"}; },
                  "invalid glob pattern \"[main]\": character classes and escapes are not "
                  "supported"},
        ErrorCase{"ScopedCommand",
                  [](Fixture& f) {
                      // Giving allow-run an allow scope is enough to make the whole resolution
                      // fail.
                      f.manifests["core:demo"].permissions.at("allow-run").scope.allow =
                          std::vector<nlohmann::json>{{{"path", "*"}}};
                  },
                  "permission \"core:demo:allow-run\" scopes its commands, which is not "
                  "supported"}),
    [](const testing::TestParamInfo<ErrorCase>& param_info) { return param_info.param.name; });

}  // namespace

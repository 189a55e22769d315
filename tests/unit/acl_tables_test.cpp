/*
 * Pins down the exact contents of the table that kiru::build_access_control_table builds. It
 * checks the manifest keys, the app manifest's three permissions, the core default set, and the
 * allow and deny pair for each core group. It also checks the opener manifest with its URL scope,
 * the 99 allowed keys, the seven rules every key carries, and the empty deny and scope tables. The
 * table is built once per suite and read only through table() and manifest(). keys_of keeps
 * iteration order, so each order assertion relies on these containers iterating their keys in
 * sorted order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/access_control_tables.h"
#include "context/app_capability.h"

namespace {

using host::acl::AccessControlTable;
using host::acl::LocalContext;
using host::acl::PermissionManifest;
using host::acl::RemoteContext;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Unlike Access, the pointer is private here. Derived fixtures reach the table only as a const
// reference through table().
class AccessControlTables : public testing::Test {
protected:
    static void SetUpTestSuite() { table_ = new AccessControlTable(kiru::build_access_control_table()); }
    static void TearDownTestSuite() {
        delete table_;
        table_ = nullptr;
    }
    static const AccessControlTable& table() { return *table_; }
    // at() throws std::out_of_range for a missing key, which gtest reports as a failure of that
    // test.
    static const PermissionManifest& manifest(const std::string& key) { return table().manifests.at(key); }

private:
    static inline AccessControlTable* table_ = nullptr;
};

// Copies each entry's key in iteration order, so ElementsAre checks the order as well as the
// content.
template <class Map>
std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& entry : map) keys.push_back(entry.first);
    return keys;
}

// "__app-acl__" comes first because "_" sorts before the lowercase letters. "core" comes before
// "core:app" because a string sorts before any longer string it begins.
TEST_F(AccessControlTables, HoldTwelveManifestsInByteOrder) {
    EXPECT_THAT(keys_of(table().manifests),
                ElementsAre("__app-acl__", "core", "core:app", "core:event", "core:image",
                            "core:menu", "core:path", "core:resources", "core:tray",
                            "core:webview", "core:window", "opener"));
    EXPECT_TRUE(table().has_app_manifest);
}

// The app manifest has no default set and no permission sets. Each of its permissions must have an
// identifier equal to its map key, deny nothing and carry no scope.
TEST_F(AccessControlTables, AppManifestHoldsTheSystemsThreePermissions) {
    const PermissionManifest& app = manifest("__app-acl__");
    EXPECT_FALSE(app.default_set.has_value());
    EXPECT_TRUE(app.permission_sets.empty());
    EXPECT_THAT(keys_of(app.permissions),
                ElementsAre("allow-open-external-url", "allow-print-page", "allow-update-commands"));
    EXPECT_THAT(app.permissions.at("allow-open-external-url").commands_allow,
                ElementsAre("open_external_url"));
    EXPECT_THAT(app.permissions.at("allow-print-page").commands_allow, ElementsAre("print_page"));
    EXPECT_THAT(app.permissions.at("allow-update-commands").commands_allow,
                ElementsAre("get_update_info", "start_update_download", "resize_update_window"));
    for (const auto& [identifier, permission] : app.permissions) {
        EXPECT_EQ(permission.identifier, identifier);
        EXPECT_TRUE(permission.commands_deny.empty());
        // Both scope lists are optional, and here both must be unset.
        EXPECT_FALSE(permission.scope.allow || permission.scope.deny);
    }
}

// core holds no permissions of its own. Its default set lists the nine group default sets in a
// fixed order, which is not sorted.
TEST_F(AccessControlTables, CoreDefaultSetNamesTheNineGroupSetsInOrder) {
    const PermissionManifest& core = manifest("core");
    EXPECT_TRUE(core.permissions.empty());
    ASSERT_TRUE(core.default_set.has_value());
    EXPECT_EQ(core.default_set->identifier, "default");
    EXPECT_EQ(core.default_set->description, "");
    EXPECT_THAT(core.default_set->permissions,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
}

// manifest_key is a core group such as "core:menu". default_set lists that group's default-set
// members in their stored order.
struct GroupCase {
    std::string manifest_key;
    std::vector<std::string> default_set;
};

class CoreGroupManifest : public AccessControlTables,
                          public testing::WithParamInterface<GroupCase> {};

// Each default-set member allows the one command its name spells, and a
// "deny-" twin denies it; the group holds nothing else.
TEST_P(CoreGroupManifest, DefaultSetAndItsAllowDenyPairs) {
    // Each group must have a default set named "default" that holds exactly the listed members.
    const PermissionManifest& group = manifest(GetParam().manifest_key);
    ASSERT_TRUE(group.default_set.has_value());
    EXPECT_EQ(group.default_set->identifier, "default");
    EXPECT_THAT(group.default_set->permissions, ElementsAreArray(GetParam().default_set));
    // Twice the number of set members means the group holds no permissions beyond the allow and
    // deny pairs.
    EXPECT_EQ(group.permissions.size(), 2 * GetParam().default_set.size());
    for (const std::string& allow : GetParam().default_set) {
        // Assumes each member starts with "allow-". For example, "allow-set-as-app-menu" gives the
        // name "set-as-app-menu", the command "set_as_app_menu" and the twin
        // "deny-set-as-app-menu".
        const std::string name = allow.substr(std::string("allow-").size());
        std::string command = name;
        for (char& c : command) c = c == '-' ? '_' : c;
        ASSERT_TRUE(group.permissions.contains(allow)) << allow;
        ASSERT_TRUE(group.permissions.contains("deny-" + name)) << name;
        EXPECT_THAT(group.permissions.at(allow).commands_allow, ElementsAre(command));
        EXPECT_TRUE(group.permissions.at(allow).commands_deny.empty());
        EXPECT_THAT(group.permissions.at("deny-" + name).commands_deny, ElementsAre(command));
        EXPECT_TRUE(group.permissions.at("deny-" + name).commands_allow.empty());
    }
}

// The lists follow each group's default-set order, not sorted order, because ElementsAreArray
// compares position by position.
INSTANTIATE_TEST_SUITE_P(
    Groups, CoreGroupManifest,
    testing::Values(
        GroupCase{"core:app",
                  {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier",
                   "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                   "allow-supports-multiple-windows"}},
        GroupCase{"core:event", {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        GroupCase{"core:image",
                  {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
        GroupCase{"core:menu",
                  {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove",
                   "allow-remove-at", "allow-items", "allow-get", "allow-popup",
                   "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
                   "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled",
                   "allow-set-accelerator", "allow-set-as-windows-menu-for-nsapp",
                   "allow-set-as-help-menu-for-nsapp", "allow-is-checked", "allow-set-checked",
                   "allow-set-icon"}},
        GroupCase{"core:path",
                  {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
                   "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}},
        GroupCase{"core:resources", {"allow-close"}},
        GroupCase{"core:tray",
                  {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon",
                   "allow-set-menu", "allow-set-tooltip", "allow-set-title", "allow-set-visible",
                   "allow-set-temp-dir-path", "allow-set-icon-as-template",
                   "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
        GroupCase{"core:webview",
                  {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                   "allow-internal-toggle-devtools"}},
        GroupCase{"core:window",
                  {"allow-get-all-windows", "allow-scale-factor", "allow-inner-position",
                   "allow-outer-position", "allow-inner-size", "allow-outer-size",
                   "allow-is-fullscreen", "allow-is-minimized", "allow-is-maximized",
                   "allow-is-focused", "allow-is-decorated", "allow-is-resizable",
                   "allow-is-maximizable", "allow-is-minimizable", "allow-is-closable",
                   "allow-is-visible", "allow-is-enabled", "allow-title", "allow-current-monitor",
                   "allow-primary-monitor", "allow-monitor-from-point",
                   "allow-available-monitors", "allow-cursor-position", "allow-theme",
                   "allow-is-always-on-top", "allow-activity-name", "allow-scene-identifier",
                   "allow-internal-toggle-maximize"}}),
    [](const testing::TestParamInfo<GroupCase>& param_info) {
        // Drops "core:" to build the instance name, so "core:menu" becomes "menu".
        return param_info.param.manifest_key.substr(std::string("core:").size());
    });

// The default set leaves out "allow-open-path", so open_path is absent from the allowed keys.
// allow-default-urls grants no command and carries only a four-entry URL scope.
TEST_F(AccessControlTables, OpenerManifestHoldsItsSevenPermissions) {
    const PermissionManifest& opener = manifest("opener");
    ASSERT_TRUE(opener.default_set.has_value());
    EXPECT_THAT(opener.default_set->permissions,
                ElementsAre("allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"));
    EXPECT_THAT(keys_of(opener.permissions),
                ElementsAre("allow-default-urls", "allow-open-path", "allow-open-url",
                            "allow-reveal-item-in-dir", "deny-open-path", "deny-open-url",
                            "deny-reveal-item-in-dir"));
    const auto& default_urls = opener.permissions.at("allow-default-urls");
    EXPECT_TRUE(default_urls.commands_allow.empty());
    EXPECT_TRUE(default_urls.commands_deny.empty());
    ASSERT_TRUE(default_urls.scope.allow.has_value());
    EXPECT_THAT(*default_urls.scope.allow,
                ElementsAre(nlohmann::json{{"url", "mailto:*"}}, nlohmann::json{{"url", "tel:*"}},
                            nlohmann::json{{"url", "http://*"}}, nlohmann::json{{"url", "https://*"}}));
    EXPECT_FALSE(default_urls.scope.deny.has_value());
    EXPECT_THAT(opener.permissions.at("allow-open-path").commands_allow, ElementsAre("open_path"));
    EXPECT_THAT(opener.permissions.at("allow-open-url").commands_allow, ElementsAre("open_url"));
    EXPECT_THAT(opener.permissions.at("allow-reveal-item-in-dir").commands_allow,
                ElementsAre("reveal_item_in_dir"));
    EXPECT_THAT(opener.permissions.at("deny-open-path").commands_deny, ElementsAre("open_path"));
    EXPECT_THAT(opener.permissions.at("deny-open-url").commands_deny, ElementsAre("open_url"));
    EXPECT_THAT(opener.permissions.at("deny-reveal-item-in-dir").commands_deny,
                ElementsAre("reveal_item_in_dir"));
}

// App commands appear bare, and plugin commands appear as "plugin:<group>|<command>". In byte
// order, "get_update_info" and "open_external_url" come before every "plugin:" key, and
// "print_page" and the later app commands come after them because "r" sorts after "l".
TEST_F(AccessControlTables, AllowThe99KeysInByteOrder) {
    const std::vector<std::string> expected = {
        "get_update_info", "open_external_url", "plugin:app|bundle_type", "plugin:app|identifier",
        "plugin:app|name", "plugin:app|register_listener", "plugin:app|remove_listener",
        "plugin:app|supports_multiple_windows", "plugin:app|toolkit_version", "plugin:app|version",
        "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new",
        "plugin:image|rgba", "plugin:image|size", "plugin:menu|append",
        "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
        "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
        "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
        "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
        "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
        "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
        "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text",
        "plugin:menu|text", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
        "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname",
        "plugin:path|is_absolute", "plugin:path|join", "plugin:path|normalize",
        "plugin:path|resolve", "plugin:path|resolve_directory", "plugin:resources|close",
        "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id",
        "plugin:tray|set_icon", "plugin:tray|set_icon_as_template",
        "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
        "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path",
        "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
        "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
        "plugin:webview|webview_position", "plugin:webview|webview_size",
        "plugin:window|activity_name", "plugin:window|available_monitors",
        "plugin:window|current_monitor", "plugin:window|cursor_position",
        "plugin:window|get_all_windows", "plugin:window|inner_position",
        "plugin:window|inner_size", "plugin:window|internal_toggle_maximize",
        "plugin:window|is_always_on_top", "plugin:window|is_closable",
        "plugin:window|is_decorated", "plugin:window|is_enabled", "plugin:window|is_focused",
        "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
        "plugin:window|is_maximized", "plugin:window|is_minimizable",
        "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
        "plugin:window|monitor_from_point", "plugin:window|outer_position",
        "plugin:window|outer_size", "plugin:window|primary_monitor",
        "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
        "plugin:window|title", "print_page", "resize_update_window", "start_update_download",
    };
    // Checks the length of the literal list first, so an entry dropped from the expectation cannot
    // go unnoticed.
    ASSERT_EQ(expected.size(), 99u);
    EXPECT_THAT(keys_of(table().allowed_commands), ElementsAreArray(expected));
}

// Collects the source text of each pattern so label lists can be compared as strings.
std::vector<std::string> labels_of(const std::vector<host::acl::GlobPattern>& patterns) {
    std::vector<std::string> labels;
    for (const auto& pattern : patterns) labels.push_back(pattern.text());
    return labels;
}

// Each key has one local rule first, then six remote rules in a fixed order. All seven rules list
// windows "main" and "update", no webviews and no scope id. The third rule is the subdomain https
// rule that AccessRules expects for "open_external_url".
TEST_F(AccessControlTables, EveryKeyHoldsTheSevenRulesInOrder) {
    const std::string domain(kiru::maker_domain());
    const std::vector<std::string> remote = {
        "https://" + domain + "/*", "https://*." + domain + "/*", "http://" + domain + "/*",
        "http://*." + domain + "/*", "http://localhost:*/*", "http://127.0.0.1:*/*"};
    for (const auto& [key, rules] : table().allowed_commands) {
        ASSERT_EQ(rules.size(), 7u) << key;
        EXPECT_TRUE(std::holds_alternative<LocalContext>(rules[0].context)) << key;
        for (std::size_t i = 1; i < rules.size(); ++i) {
            const auto* context = std::get_if<RemoteContext>(&rules[i].context);
            ASSERT_NE(context, nullptr) << key << " rule " << i;
            EXPECT_EQ(context->url.source(), remote[i - 1]) << key;
        }
        for (const auto& rule : rules) {
            EXPECT_THAT(labels_of(rule.windows), ElementsAre("main", "update")) << key;
            EXPECT_TRUE(rule.webviews.empty()) << key;
            EXPECT_FALSE(rule.scope_id.has_value()) << key;
        }
    }
}

// Nothing is denied and no command has a scope. The only global scope is the opener's, and its
// allow list repeats the four URL entries of allow-default-urls. Here allow is compared directly,
// not dereferenced as the optional manifest scope was.
TEST_F(AccessControlTables, DenyNothingAndScopeOnlyTheOpener) {
    EXPECT_TRUE(table().denied_commands.empty());
    EXPECT_TRUE(table().command_scopes.empty());
    ASSERT_THAT(keys_of(table().global_scopes), ElementsAre("opener"));
    const auto& opener = table().global_scopes.at("opener");
    EXPECT_THAT(opener.allow,
                ElementsAre(nlohmann::json{{"url", "mailto:*"}}, nlohmann::json{{"url", "tel:*"}},
                            nlohmann::json{{"url", "http://*"}}, nlohmann::json{{"url", "https://*"}}));
    EXPECT_TRUE(opener.deny.empty());
}

}  // namespace

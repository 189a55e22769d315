/*
 * Builds the fixed permission manifests in code rather than reading them from files. Each command
 * group yields an allow and a deny permission per command, and its default set lists only the
 * allow ones. "core" holds only a default set that references each group's default by full name.
 * The application manifest has three allow permissions and no default set. "opener" mixes a
 * scope-only permission with allow and deny permissions. The capability resolver later follows
 * these references.
 */
#include "context/permission_manifests.h"

#include <string_view>
#include <vector>

namespace kiru {

using host::acl::PermissionDef;
using host::acl::PermissionManifest;
using host::acl::PermissionSet;

namespace {

// The string_views refer to string literals, so they stay valid for the program's lifetime.
struct CommandGroup {
    std::string_view manifest_key;
    // The commands of the group's default set, in the set's order. The
    // host offers no other commands in these groups.
    std::vector<std::string_view> default_commands;
};

// Built once on first call; function-local static initialisation is thread-safe.
const std::vector<CommandGroup>& core_groups() {
    static const std::vector<CommandGroup> groups = {
        {"core:app",
         {"version", "name", "toolkit_version", "identifier", "bundle_type", "register_listener",
          "remove_listener", "supports_multiple_windows"}},
        {"core:event", {"listen", "unlisten", "emit", "emit_to"}},
        {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}},
        {"core:menu",
         {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
          "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text",
          "is_enabled", "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
          "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
        {"core:path",
         {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
          "is_absolute"}},
        {"core:resources", {"close"}},
        {"core:tray",
         {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
          "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template",
          "set_show_menu_on_left_click"}},
        {"core:webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
        {"core:window",
         {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
          "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
          "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable",
          "is_visible", "is_enabled", "title", "current_monitor", "primary_monitor",
          "monitor_from_point", "available_monitors", "cursor_position", "theme",
          "is_always_on_top", "activity_name", "scene_identifier", "internal_toggle_maximize"}},
    };
    return groups;
}

// Turns command names into identifier form, for example "emit_to" into "emit-to".
std::string hyphenated(std::string_view command) {
    std::string name(command);
    for (char& c : name) {
        if (c == '_') c = '-';
    }
    return name;
}

PermissionDef allowing(std::string identifier, std::vector<std::string> commands) {
    PermissionDef permission;
    permission.identifier = std::move(identifier);
    permission.commands_allow = std::move(commands);
    return permission;
}

PermissionDef denying(std::string identifier, std::vector<std::string> commands) {
    PermissionDef permission;
    permission.identifier = std::move(identifier);
    permission.commands_deny = std::move(commands);
    return permission;
}

// The key is copied out first so it is taken before the definition is moved into the map. emplace
// keeps an existing entry with the same identifier and drops the new one.
void add(PermissionManifest& manifest, PermissionDef permission) {
    std::string identifier = permission.identifier;
    manifest.permissions.emplace(std::move(identifier), std::move(permission));
}

// Every default set gets the identifier "default" and an empty description.
PermissionSet default_set(std::vector<std::string> members) {
    return PermissionSet{"default", "", std::move(members)};
}

// Without a default set, a reference to "__app-acl__:default" fails as an unknown permission.
PermissionManifest app_manifest() {
    PermissionManifest manifest;
    add(manifest, allowing("allow-open-external-url", {"open_external_url"}));
    add(manifest, allowing("allow-print-page", {"print_page"}));
    add(manifest, allowing("allow-update-commands",
                           {"get_update_info", "start_update_download", "resize_update_window"}));
    return manifest;
}

// For "emit_to" in core:event this adds "allow-emit-to" and "deny-emit-to", each naming only
// "emit_to", and puts only "allow-emit-to" in the default set.
PermissionManifest group_manifest(const CommandGroup& group) {
    PermissionManifest manifest;
    std::vector<std::string> members;
    for (const std::string_view command : group.default_commands) {
        const std::string name = hyphenated(command);
        add(manifest, allowing("allow-" + name, {std::string(command)}));
        add(manifest, denying("deny-" + name, {std::string(command)}));
        members.push_back("allow-" + name);
    }
    manifest.default_set = default_set(std::move(members));
    return manifest;
}

// Members carry their manifest key, so the resolver's split at the last colon sends
// "core:path:default" to manifest "core:path", identifier "default".
PermissionManifest core_manifest() {
    PermissionManifest manifest;
    manifest.default_set = default_set({"core:path:default", "core:event:default",
                                        "core:window:default", "core:webview:default",
                                        "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default",
                                        "core:tray:default"});
    return manifest;
}

// allow-default-urls has a scope but no commands, so resolution adds its four URL entries to the
// "opener" global scope instead of to command rules. allow-open-path and every deny permission
// stay outside the default set.
PermissionManifest opener_manifest() {
    PermissionManifest manifest;
    PermissionDef default_urls;
    default_urls.identifier = "allow-default-urls";
    default_urls.scope.allow = std::vector<nlohmann::json>{
        {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
    add(manifest, std::move(default_urls));
    add(manifest, allowing("allow-open-path", {"open_path"}));
    add(manifest, allowing("allow-open-url", {"open_url"}));
    add(manifest, allowing("allow-reveal-item-in-dir", {"reveal_item_in_dir"}));
    add(manifest, denying("deny-open-path", {"open_path"}));
    add(manifest, denying("deny-open-url", {"open_url"}));
    add(manifest, denying("deny-reveal-item-in-dir", {"reveal_item_in_dir"}));
    manifest.default_set =
        default_set({"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    return manifest;
}

}  // namespace

std::map<std::string, PermissionManifest> build_permission_manifests() {
    std::map<std::string, PermissionManifest> manifests;
    manifests.emplace("__app-acl__", app_manifest());
    manifests.emplace("core", core_manifest());
    // Group keys start with "core:", which key_of strips, so for example "core:app" commands
    // become "plugin:app|version".
    for (const CommandGroup& group : core_groups()) {
        manifests.emplace(std::string(group.manifest_key), group_manifest(group));
    }
    manifests.emplace("opener", opener_manifest());
    return manifests;
}

}  // namespace kiru

/*
 * Resolves an app capability's permission references against a map of permission manifests into
 * one access-control table. Resolver works in two phases inside run(). First it expands every
 * reference depth-first through permission sets, collecting leaf permissions in granted_, while
 * open_sets_ holds the chain of sets being expanded. Then it turns each granted permission into
 * table entries: scope entries for scope-only permissions, or per-command rule lists built from
 * the capability's local flag, remote URLs, windows and webviews. resolve_capability then moves
 * the manifests into the table. The first error ends the whole resolution and no partial table is
 * returned.
 */
#include "context/capability_resolution.h"

#include <algorithm>
#include <vector>

namespace kiru {

using host::Result;
using host::acl::AccessControlTable;
using host::acl::CommandRule;
using host::acl::GlobPattern;
using host::acl::PermissionDef;
using host::acl::PermissionManifest;
using host::acl::UrlPattern;

namespace {

// The pointer refers into an entry of the manifests map that Resolver reads, so it is valid only
// while that map lives; run() uses it before resolve_capability moves the map away.
struct GrantedPermission {
    std::string manifest_key;
    const PermissionDef* permission;
};

class Resolver {
public:
    Resolver(const AppCapability& capability,
             const std::map<std::string, PermissionManifest>& manifests)
        : capability_(capability), manifests_(manifests) {}

    // Expansion finishes before any table entry is built, so an unknown reference fails the call
    // without touching the table. A permission reached twice is granted twice; add_rules keeps the
    // first rule list for a command key.
    Result<AccessControlTable> run() {
        for (const std::string& reference : capability_.permissions) {
            // Top-level references without a colon belong to the application's own manifest, so
            // "allow-print-page" resolves as "__app-acl__:allow-print-page".
            if (auto expanded = expand(std::string(app_manifest_key), reference); !expanded) {
                return expanded.error();
            }
        }
        AccessControlTable table;
        for (const GrantedPermission& granted : granted_) {
            if (auto added = add(table, granted); !added) return added.error();
        }
        return table;
    }

private:
    // A set member without ":" names a permission of the set's own
    // manifest; otherwise the part after the last ":" is the identifier.
    Result<void> expand(const std::string& own_manifest, const std::string& reference) {
        // rfind, not find, because manifest keys themselves hold colons: "core:window:default"
        // splits into manifest "core:window" and identifier "default".
        const std::size_t colon = reference.rfind(':');
        if (colon == std::string::npos) return expand_in(own_manifest, reference);
        return expand_in(reference.substr(0, colon), reference.substr(colon + 1));
    }

    Result<void> expand_in(const std::string& manifest_key, const std::string& identifier) {
        const std::string full_name = manifest_key + ":" + identifier;
        const auto manifest = manifests_.find(manifest_key);
        if (manifest == manifests_.end()) {
            return host::make_error("unknown permission manifest \"" + manifest_key + "\"");
        }
        const host::acl::PermissionSet* set = nullptr;
        // The name "default" prefers the manifest's default set over a named set of that name.
        // Sets are tried before permissions, so an identifier naming both resolves to the set.
        if (identifier == "default" && manifest->second.default_set) {
            set = &*manifest->second.default_set;
        } else if (const auto found = manifest->second.permission_sets.find(identifier);
                   found != manifest->second.permission_sets.end()) {
            set = &found->second;
        }
        if (set != nullptr) {
            // Only the current chain is checked, so a set reached twice through different parents
            // is expanded twice rather than rejected; only a set nested inside itself fails.
            if (std::find(open_sets_.begin(), open_sets_.end(), full_name) != open_sets_.end()) {
                return host::make_error("permission set " + full_name + " includes itself");
            }
            open_sets_.push_back(full_name);
            for (const std::string& member : set->permissions) {
                // Members are expanded relative to this set's manifest, so a bare member
                // "allow-title" inside "core:window"'s default set means
                // "core:window:allow-title". An early return leaves open_sets_ unpopped, which is
                // harmless because the whole run stops.
                if (auto expanded = expand(manifest_key, member); !expanded) return expanded;
            }
            open_sets_.pop_back();
            return {};
        }
        const auto permission = manifest->second.permissions.find(identifier);
        if (permission == manifest->second.permissions.end()) {
            return host::make_error("unknown permission \"" + full_name + "\"");
        }
        granted_.push_back(GrantedPermission{manifest_key, &permission->second});
        return {};
    }

    // A permission with neither commands nor scope adds nothing. A scope-only permission feeds the
    // manifest's global scope. Commands together with a scope are rejected.
    Result<void> add(AccessControlTable& table, const GrantedPermission& granted) {
        const PermissionDef& permission = *granted.permission;
        const bool names_commands =
            !permission.commands_allow.empty() || !permission.commands_deny.empty();
        // An engaged optional counts as a scope even when its vector is empty.
        const bool has_scope = permission.scope.allow || permission.scope.deny;
        if (!names_commands) {
            if (has_scope) add_plugin_scope(table, granted);
            return {};
        }
        if (has_scope) {
            return host::make_error("permission \"" + granted.manifest_key + ":" +
                                    permission.identifier +
                                    "\" scopes its commands, which is not supported");
        }
        // Allowed and denied keys go to separate maps, but each key receives the same
        // capability-derived rules.
        for (const std::string& command : permission.commands_allow) {
            if (auto added = add_rules(table.allowed_commands, key_of(granted.manifest_key, command));
                !added) {
                return added;
            }
        }
        for (const std::string& command : permission.commands_deny) {
            if (auto added = add_rules(table.denied_commands, key_of(granted.manifest_key, command));
                !added) {
                return added;
            }
        }
        return {};
    }

    static void add_plugin_scope(AccessControlTable& table, const GrantedPermission& granted) {
        // operator[] creates the manifest's entry on first use, and later grants from the same
        // manifest append to it.
        host::acl::PluginScope& scope = table.global_scopes[granted.manifest_key];
        const host::acl::Scopes& given = granted.permission->scope;
        if (given.allow) scope.allow.insert(scope.allow.end(), given.allow->begin(), given.allow->end());
        if (given.deny) scope.deny.insert(scope.deny.end(), given.deny->begin(), given.deny->end());
    }

    // Examples: ("__app-acl__", "print_page") gives "print_page"; ("core:window", "title") gives
    // "plugin:window|title"; ("opener", "open_url") gives "plugin:opener|open_url".
    static std::string key_of(const std::string& manifest_key, const std::string& command) {
        if (manifest_key == app_manifest_key) return command;
        const std::string_view core_prefix = "core:";
        const std::string group = manifest_key.starts_with(core_prefix)
                                      ? manifest_key.substr(core_prefix.size())
                                      : manifest_key;
        return "plugin:" + group + "|" + command;
    }

    // Each key gets its own compiled copies of the capability's patterns.
    Result<void> add_rules(std::map<std::string, std::vector<CommandRule>, std::less<>>& commands,
                           std::string key) {
        // Rules depend only on the capability, so a repeated key would receive an identical list,
        // and skipping it loses nothing. Rules go local first, then one rule per remote URL in
        // order. A capability with neither yields an empty list for the key.
        if (commands.contains(key)) return {};
        std::vector<CommandRule> rules;
        if (capability_.local) {
            auto rule = make_rule(host::acl::LocalContext{});
            if (!rule) return rule.error();
            rules.push_back(std::move(rule.value()));
        }
        for (const std::string& source : capability_.remote_urls) {
            auto url = UrlPattern::compile(source);
            if (!url) return url.error();
            auto rule = make_rule(host::acl::RemoteContext{std::move(url.value())});
            if (!rule) return rule.error();
            rules.push_back(std::move(rule.value()));
        }
        commands.emplace(std::move(key), std::move(rules));
        return {};
    }

    // scope_id stays empty. Every window and webview pattern is recompiled for each rule, and the
    // first pattern that fails to compile fails the rule.
    Result<CommandRule> make_rule(host::acl::ExecutionContext context) const {
        CommandRule rule{std::nullopt, {}, {}, std::move(context)};
        for (const std::string& window : capability_.windows) {
            auto pattern = GlobPattern::compile(window);
            if (!pattern) return pattern.error();
            rule.windows.push_back(std::move(pattern.value()));
        }
        for (const std::string& webview : capability_.webviews) {
            auto pattern = GlobPattern::compile(webview);
            if (!pattern) return pattern.error();
            rule.webviews.push_back(std::move(pattern.value()));
        }
        return rule;
    }

    // Both references are borrowed, so a Resolver must not outlive the arguments it was built
    // from.
    const AppCapability& capability_;
    const std::map<std::string, PermissionManifest>& manifests_;
    std::vector<GrantedPermission> granted_;
    std::vector<std::string> open_sets_;  // the sets being expanded, outermost first
};

}  // namespace

// manifests is taken by value so the table can own it on success; the Resolver only borrows it
// while run() executes.
Result<AccessControlTable> resolve_capability(const AppCapability& capability,
                                              std::map<std::string, PermissionManifest> manifests) {
    auto table = Resolver(capability, manifests).run();
    if (!table) return table;
    // This check must come before the move on the next line, which leaves the local map
    // unspecified.
    table->has_app_manifest = manifests.contains(std::string(app_manifest_key));
    table->manifests = std::move(manifests);
    return table;
}

}  // namespace kiru

#pragma once

// The access-control tables of the command bridge: which page origins and
// windows may call which commands. Built once with the application context;
// read for every page command.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/acl/glob_pattern.h"
#include "host/acl/url_pattern.h"
#include "host/url/url.h"

namespace host::acl {

struct LocalContext {};
struct RemoteContext {
    UrlPattern url;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct CommandRule {
    std::optional<std::uint64_t> scope_id;
    std::vector<GlobPattern> windows;
    std::vector<GlobPattern> webviews;
    ExecutionContext context;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;  // in the order given
};

struct Scopes {
    std::optional<std::vector<nlohmann::json>> allow;
    std::optional<std::vector<nlohmann::json>> deny;
};

struct PermissionDef {
    std::string identifier;
    std::vector<std::string> commands_allow;
    std::vector<std::string> commands_deny;
    Scopes scope;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::optional<nlohmann::json> global_scope_schema;
    std::map<std::string, PermissionDef> permissions;
    std::map<std::string, PermissionSet> permission_sets;
};

struct PluginScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;
};

struct AccessControlTable {
    std::map<std::string, PermissionManifest> manifests;
    std::map<std::string, std::vector<CommandRule>, std::less<>> allowed_commands;
    std::map<std::string, std::vector<CommandRule>, std::less<>> denied_commands;
    std::map<std::uint64_t, Scopes> command_scopes;
    std::map<std::string, PluginScope> global_scopes;
    // Set when the manifests hold the application's own manifest: then the
    // application's own commands are checked too, not only "plugin:" keys.
    bool has_app_manifest = false;
};

// Where a command call comes from: the application's own embedded pages, or a
// remote page judged by the full URL of the frame that made the call.
struct CallOrigin {
    bool local = false;
    const url::Url* url = nullptr;  // set for a remote origin
};

// The rules that admit the call, in table order; empty means refused.
[[nodiscard]] std::vector<const CommandRule*> resolve_access(const AccessControlTable& table,
                                                             std::string_view key,
                                                             const CallOrigin& origin,
                                                             std::string_view webview_label,
                                                             std::string_view window_label);

// Whether a key goes through the check at all.
[[nodiscard]] bool is_checked(const AccessControlTable& table, std::string_view key);

}  // namespace host::acl

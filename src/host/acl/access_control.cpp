/*
 * Decides which rules admit a command call. Deny rules are consulted first and match on origin
 * alone, so a matching deny refuses the call whatever the window or webview. Allow rules then have
 * to match both the origin and at least one of the webview or window labels.
 */
#include "host/acl/access_control.h"

#include <algorithm>

namespace host::acl {

namespace {

// A local rule matches only local calls; a remote rule needs a non-local call that carries a URL
// its pattern matches.
bool context_matches(const ExecutionContext& context, const CallOrigin& origin) {
    if (std::holds_alternative<LocalContext>(context)) return origin.local;
    return !origin.local && origin.url != nullptr &&
           std::get<RemoteContext>(context).url.matches(*origin.url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const GlobPattern& pattern) { return pattern.matches(label); });
}

using CommandTable = std::map<std::string, std::vector<CommandRule>, std::less<>>;

const std::vector<CommandRule>* rules_of(const CommandTable& table, std::string_view key) {
    const auto found = table.find(key);
    return found == table.end() ? nullptr : &found->second;
}

}  // namespace

std::vector<const CommandRule*> resolve_access(const AccessControlTable& table,
                                               std::string_view key, const CallOrigin& origin,
                                               std::string_view webview_label,
                                               std::string_view window_label) {
    std::vector<const CommandRule*> admitted;
    if (const auto* denied = rules_of(table.denied_commands, key)) {
        for (const CommandRule& rule : *denied) {
            // Any deny rule matching the origin refuses the call, ignoring the labels.
            if (context_matches(rule.context, origin)) return admitted;
        }
    }
    const auto* allowed = rules_of(table.allowed_commands, key);
    if (allowed == nullptr) return admitted;
    for (const CommandRule& rule : *allowed) {
        if (!context_matches(rule.context, origin)) continue;
        // Either label is enough. A rule with no window and no webview patterns never admits a
        // call.
        if (any_matches(rule.webviews, webview_label) || any_matches(rule.windows, window_label)) {
            admitted.push_back(&rule);
        }
    }
    return admitted;
}

// "plugin:" keys are always checked; the application's own bare keys only when its manifest is
// present.
bool is_checked(const AccessControlTable& table, std::string_view key) {
    return key.starts_with("plugin:") || table.has_app_manifest;
}

}  // namespace host::acl

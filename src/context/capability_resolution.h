#pragma once

#include <map>
#include <string>

#include "context/app_capability.h"
#include "host/acl/access_control.h"
#include "host/base/result.h"

namespace kiru {

// The manifest that holds the system's own commands, keyed by bare name.
inline constexpr std::string_view app_manifest_key = "__app-acl__";

// Resolves the capability against the manifests into the tables: every
// command of a granted permission gets the capability's rules, every
// pattern compiled here. Fails on an unknown permission or manifest, a set
// that includes itself, a pattern that does not compile, or a permission
// that scopes its commands (none of this build's does).
[[nodiscard]] host::Result<host::acl::AccessControlTable> resolve_capability(
    const AppCapability& capability, std::map<std::string, host::acl::PermissionManifest> manifests);

}  // namespace kiru

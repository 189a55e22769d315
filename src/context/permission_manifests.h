#pragma once

#include <map>
#include <string>

#include "host/acl/access_control.h"

namespace kiru {

// The twelve permission manifests that the capability draws from: the
// system's own "__app-acl__", the framework's command groups ("core" and the
// nine "core:" groups) and the external opener's "opener".
[[nodiscard]] std::map<std::string, host::acl::PermissionManifest> build_permission_manifests();

}  // namespace kiru

#include "context/access_control_tables.h"

#include "context/app_capability.h"
#include "context/capability_resolution.h"
#include "context/permission_manifests.h"
#include "host/base/fatal.h"

namespace kiru {

host::acl::AccessControlTable build_access_control_table() {
    auto table = resolve_capability(app_capability(maker_domain()), build_permission_manifests());
    if (!table) host::fatal("build_access_control_table: " + table.error().message);
    return std::move(table.value());
}

}  // namespace kiru

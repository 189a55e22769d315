#pragma once

#include "host/acl/access_control.h"

namespace kiru {

// The tables that the system's one capability resolves to, with the
// permission manifests they come from. A pattern that does not compile is
// fatal: the texts are constants of the build.
[[nodiscard]] host::acl::AccessControlTable build_access_control_table();

}  // namespace kiru

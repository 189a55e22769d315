#pragma once

#include "host/core/context.h"

namespace kiru {

// The configuration as this build compiles it in. No window is configured:
// the program opens its windows in code.
[[nodiscard]] host::CompiledConfig compiled_config();

// The package's name, parsed version and descriptive texts.
[[nodiscard]] host::PackageIdentity package_identity();

}  // namespace kiru

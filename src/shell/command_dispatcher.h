#pragma once

#include "host/core/invoke.h"

namespace kiru {

// The handler of the program's own page commands. Returns false for a name
// it does not know; the framework then answers the call itself.
bool invoke_handler(host::Invoke& call);

}  // namespace kiru

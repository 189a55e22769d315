#pragma once

#include "host/core/invoke.h"

namespace host::detail {

// Hands an admitted call to its handler; a key nobody handles is rejected
// with "Command {} not found".
void route_command(Invoke& invoke);

// The built-in command groups; false for a command they do not know.
bool handle_event_command(Invoke& invoke);
bool handle_app_command(Invoke& invoke);

}  // namespace host::detail

#pragma once

// What an assistive tool reads of a running program: its accessible objects,
// with the roles and names that its toolkit (and a web view's page) gives
// them. Unlike a picture, this does not depend on the fonts of the machine.

#include <sys/types.h>

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "environment.h"
#include "host/base/result.h"

namespace e2e {

// The harness keeps the toolkit's accessibility bridge off (NO_AT_BRIDGE);
// a program started with this in its environment offers its objects on the
// session's accessibility bus, which the session bus starts on first use.
Environment accessibility_bridge_on();

// The objects of process `pid`, read through the session bus that `desktop`
// names (with its DISPLAY): from the application down, each
// {"role", "name", "showing", "children"}.
host::Result<nlohmann::json> accessible_tree(const Environment& desktop, pid_t pid);

// Every object of `tree` with `role`, in the order of the tree.
std::vector<nlohmann::json> accessibles_with_role(const nlohmann::json& tree, std::string_view role);

}  // namespace e2e

/*
 * Runs the accessible_tree helper on one process through the given desktop environment and pulls
 * the JSON tree out of its output. It then walks that tree in preorder to gather the objects that
 * have a given role.
 */
#include "accessibility.h"

#include <sstream>
#include <string>

#include "run_tool.h"
#include "tool_paths.h"

namespace e2e {
namespace {

// A parent is pushed before its children, which keeps the tree's order. A node with no role never
// matches, and a node with no children is a leaf.
void collect(const nlohmann::json& node, std::string_view role, std::vector<nlohmann::json>& found) {
    if (node.value("role", "") == role) found.push_back(node);
    for (const auto& child : node.value("children", nlohmann::json::array())) collect(child, role, found);
}

}  // namespace

Environment accessibility_bridge_on() { return Environment().set("NO_AT_BRIDGE", "0"); }

host::Result<nlohmann::json> accessible_tree(const Environment& desktop, pid_t pid) {
    auto output = run_tool(paths::accessible_tree(), {std::to_string(pid)}, desktop, 60s);
    // If the helper fails or times out, run_tool's error is passed on unchanged.
    if (!output) return output.error();
    // The tree is the one line of JSON; the library may warn on other lines.
    std::istringstream lines(*output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("{")) continue;
        // Parsing with exceptions off turns bad JSON into a discarded value, so a warning line
        // that happens to start with { is skipped and the search goes on.
        auto tree = nlohmann::json::parse(line, nullptr, false);
        if (!tree.is_discarded()) return tree;
    }
    // The whole output goes into the message so a failed run can be diagnosed.
    return host::make_error("accessible_tree printed no tree:\n" + *output);
}

std::vector<nlohmann::json> accessibles_with_role(const nlohmann::json& tree, std::string_view role) {
    std::vector<nlohmann::json> found;
    collect(tree, role, found);
    return found;
}

}  // namespace e2e

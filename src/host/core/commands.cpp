/*
 * Sends an admitted call to its handler. A key of the form "plugin:<group>|<command>" goes to the
 * built-in "event" or "app" group, or else to the plugin named <group>, with invoke.command cut
 * down to the part after "|". Any other key goes to the application's invoke handler. A call no
 * handler takes is rejected with the full original key.
 */
#include "host/core/commands.h"

#include "host/core/app_core.h"

namespace host::detail {

namespace {

constexpr std::string_view plugin_prefix = "plugin:";

bool route_to_group(Invoke& invoke, std::string_view group) {
    if (group == "event") return handle_event_command(invoke);
    if (group == "app") return handle_app_command(invoke);
    for (const Plugin& plugin : invoke.app.core()->plugins) {
        // The first plugin with a matching name decides; if it has no command handler, the call
        // counts as unhandled.
        if (plugin.name == group) return plugin.command_handler && plugin.command_handler(invoke);
    }
    return false;
}

}  // namespace

void route_command(Invoke& invoke) {
    // Copied because invoke.command is overwritten below and the rejection text needs the full
    // key.
    const std::string key = invoke.command;
    bool handled = false;
    if (std::string_view(key).starts_with(plugin_prefix)) {
        const std::string_view rest = std::string_view(key).substr(plugin_prefix.size());
        // Example: "plugin:event|listen" gives group "event" and command "listen"; a "plugin:" key
        // with no "|" is rejected.
        if (const auto bar = rest.find('|'); bar != std::string_view::npos) {
            invoke.command = std::string(rest.substr(bar + 1));
            handled = route_to_group(invoke, rest.substr(0, bar));
        }
    } else if (const InvokeHandler& handler = invoke.app.core()->invoke_handler) {
        handled = handler(invoke);
    }
    if (!handled) invoke.responder.reject("Command " + key + " not found");
}

}  // namespace host::detail

#include "host/core/app_core.h"
#include "host/core/commands.h"

namespace host::detail {

namespace {

// The version of this framework, as the page API reports it.
constexpr const char* framework_version = "1.0.0";

}  // namespace

bool handle_app_command(Invoke& invoke) {
    const AppContext& context = invoke.app.context();
    const std::string& command = invoke.command;
    if (command == "version") {
        invoke.responder.resolve(context.config.version.value_or(to_string(context.package.version)));
    } else if (command == "name") {
        invoke.responder.resolve(context.config.product_name.value_or(context.package.name));
    } else if (command == "identifier") {
        invoke.responder.resolve(context.config.identifier);
    } else if (command == "toolkit_version") {
        invoke.responder.resolve(framework_version);
    } else if (command == "bundle_type") {
        // The program runs from its build, not from an installed bundle.
        invoke.responder.resolve(nullptr);
    } else if (command == "supports_multiple_windows") {
        invoke.responder.resolve(true);
    } else if (command == "register_listener" || command == "remove_listener") {
        // This platform sends no application-level events of its own.
        invoke.responder.resolve(nullptr);
    } else {
        return false;
    }
    return true;
}

}  // namespace host::detail

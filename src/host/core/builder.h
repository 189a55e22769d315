#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/base/result.h"
#include "host/core/app.h"
#include "host/core/invoke.h"
#include "host/core/plugin.h"

namespace host {

struct AppContext;

using SetupHook = std::function<Result<void>(const App&)>;
// Returns false when it does not know the command; the framework then
// answers "Command {} not found".
using InvokeHandler = std::function<bool(Invoke&)>;

// Collects what the application is made of, then runs it. Construct it on
// the main thread: that thread owns the loop and every window.
class AppBuilder {
public:
    // Makes the run's invoke key.
    AppBuilder();

    AppBuilder& plugin(Plugin plugin);

    // A second registration of one type is fatal.
    template <class T>
    AppBuilder& manage(std::shared_ptr<T> value) {
        app_.register_managed_state(std::move(value));
        return *this;
    }

    // Runs once on the first ready event, after the configured windows are
    // created; an error is fatal.
    AppBuilder& setup(SetupHook hook);
    AppBuilder& invoke_handler(InvokeHandler handler);

    [[nodiscard]] const App& app() const { return app_; }

    // Initializes GTK and runs the loop. Returns 0 when the last window has
    // closed, or the code of request_app_exit. A failure to build the
    // application is fatal.
    int run(AppContext context);

private:
    App app_;
};

}  // namespace host

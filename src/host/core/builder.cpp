#include "host/core/builder.h"

#include "host/codec/invoke_key.h"
#include "host/core/app_core.h"
#include "host/core/window_core.h"

namespace host {

AppBuilder::AppBuilder() : app_(std::make_shared<detail::AppCore>(make_invoke_key())) {}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
    app_.core()->plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    app_.core()->setup = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    app_.core()->invoke_handler = std::move(handler);
    return *this;
}

namespace {

constexpr const char* run_failure = "error while running the application: ";

// The first turn of the loop: the configured windows, then the set-up hook.
void on_ready(const App& app) {
    for (const WindowSettings& settings : app.context().config.windows) {
        if (auto built = app.build_webview_window(settings); !built) {
            fatal(std::string(run_failure) + built.error().message);
        }
    }
    if (const SetupHook& hook = app.core()->setup) {
        if (auto done = hook(app); !done) {
            fatal("Failed to setup app: error encountered during setup hook: " + done.error().message);
        }
    }
}

}  // namespace

int AppBuilder::run(AppContext context) {
    detail::AppCore& core = *app_.core();
    if (!core.main.is_current()) fatal(std::string(run_failure) + "the loop must run on the thread that built it");
    core.context = std::make_unique<const AppContext>(std::move(context));
    if (!gtk_init_check(nullptr, nullptr)) fatal(std::string(run_failure) + "failed to open the display");

    WebKitWebContext* web_context = webkit_web_context_get_default();
    detail::register_app_scheme(web_context, app_.core());
    detail::attach_downloads(web_context);

    for (const Plugin& plugin : core.plugins) {
        if (!plugin.setup) continue;
        if (auto done = plugin.setup(app_); !done) {
            fatal(std::string(run_failure) + "plugin " + plugin.name + ": " + done.error().message);
        }
    }
    if (auto queued = core.main.queue([app = app_] { on_ready(app); }); !queued) {
        fatal(std::string(run_failure) + queued.error().message);
    }
    return core.main.run();
}

}  // namespace host

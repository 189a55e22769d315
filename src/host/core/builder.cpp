/*
 * Gathers plugins, a set-up hook and an invoke handler into one shared AppCore, then runs the
 * application. run() follows a fixed order: it stores the context, opens GTK and sets the default
 * icon, then hooks the app scheme and downloads into WebKit's default context. Next it runs each
 * plugin's setup and queues on_ready, which creates the configured windows and then calls the
 * set-up hook on the loop's first turn. Every copy of the App made here points at the same
 * AppCore, so the queued work sees what the builder collected.
 */
#include "host/core/builder.h"

#include <cstddef>

#include "host/codec/invoke_key.h"
#include "host/core/app_core.h"
#include "host/core/gobject_ptr.h"
#include "host/core/window_core.h"

namespace host {

// The core is shared, so copies of app_ captured in queued work and plugin setups all see the same
// state.
AppBuilder::AppBuilder() : app_(std::make_shared<detail::AppCore>(make_invoke_key())) {}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
    // Plugins keep their registration order; run() sets them up in that order, and command routing
    // picks the first one whose name matches.
    app_.core()->plugins.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
    // A second call replaces the hook; only one set-up hook is kept.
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

// Every window that sets no icon of its own shows this one.
void set_default_window_icon(const std::optional<DefaultWindowIcon>& icon) {
    // The rowstride is width * 4 and must fit in an int, hence width <= G_MAXINT / 4. The byte
    // count must match exactly: 2 x 3 pixels needs 24 bytes. Multiplying in size_t keeps 4 * w * h
    // from wrapping in 32 bits. An icon that fails a check is ignored without an error.
    if (!icon || icon->width == 0 || icon->height == 0 || icon->width > G_MAXINT / 4 || icon->height > G_MAXINT ||
        icon->rgba.size() != std::size_t{4} * icon->width * icon->height) {
        return;
    }
    // The pixbuf holds its own reference to the bytes, so dropping ours right after is fine.
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    const auto pixbuf = detail::GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                  static_cast<int>(icon->height), static_cast<int>(icon->width * 4)));
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf.get());
}

}  // namespace

int AppBuilder::run(AppContext context) {
    detail::AppCore& core = *app_.core();
    // The loop belongs to the thread that constructed the builder; calling run() from another
    // thread is fatal.
    if (!core.main.is_current()) fatal(std::string(run_failure) + "the loop must run on the thread that built it");
    // This must be stored before anything reads app.context(); on_ready reads the configured
    // windows from it.
    core.context = std::make_unique<const AppContext>(std::move(context));
    if (!gtk_init_check(nullptr, nullptr)) fatal(std::string(run_failure) + "failed to open the display");
    set_default_window_icon(core.context->default_window_icon);

    WebKitWebContext* web_context = webkit_web_context_get_default();
    detail::register_app_scheme(web_context, app_.core());
    detail::attach_downloads(web_context);

    // Each plugin's setup runs before the loop starts. The first failure is fatal, so later
    // plugins never run.
    for (const Plugin& plugin : core.plugins) {
        if (!plugin.setup) continue;
        if (auto done = plugin.setup(app_); !done) {
            fatal(std::string(run_failure) + "plugin " + plugin.name + ": " + done.error().message);
        }
    }
    // Queued rather than called, so windows and the hook run on the loop's first turn; the lambda
    // keeps its own copy of the App.
    if (auto queued = core.main.queue([app = app_] { on_ready(app); }); !queued) {
        fatal(std::string(run_failure) + queued.error().message);
    }
    // Blocks until the loop ends and passes on its exit code.
    return core.main.run();
}

}  // namespace host

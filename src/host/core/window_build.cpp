/*
 * Builds a GTK toplevel around a web view and tears its state down when GTK destroys it.
 * build_webview_window checks its preconditions, applies the settings, creates the web view, sets
 * the window-manager functions and connects the handlers. It then registers the core under its
 * label and loads the address. Close and focus signals become WindowEvents for the core's
 * listeners. On destroy the core loses its widget pointers, listeners and connections, its label
 * leaves the app's windows, and the main loop quits with 0 when it was the last.
 */
#include <gdk/gdk.h>

#include <vector>

#include "host/core/app.h"
#include "host/core/app_core.h"
#include "host/core/app_origin.h"
#include "host/core/window_core.h"
#include "host/core/window_placement.h"

namespace host {

namespace {

using detail::WindowCore;

WindowCore* core_of(gpointer data) { return static_cast<std::shared_ptr<WindowCore>*>(data)->get(); }

// Listeners may add listeners or close the window, so they run on a copy.
void deliver(WindowCore& core, WindowEvent& event) {
    const std::vector<WindowEventListener> listeners = core.listeners;
    for (const auto& listener : listeners) listener(event);
}

gboolean on_delete_cb(GtkWidget*, GdkEvent*, gpointer data) {
    WindowEvent event = CloseRequested{};
    deliver(*core_of(data), event);
    // A listener that calls prevent_close makes this return TRUE, which stops GTK from destroying
    // the window.
    return std::get<CloseRequested>(event).prevented ? TRUE : FALSE;
}

gboolean on_focus_in_cb(GtkWidget*, GdkEvent*, gpointer data) {
    WindowEvent event = FocusChanged{true};
    deliver(*core_of(data), event);
    // FALSE lets GTK's own focus handling run as well.
    return FALSE;
}

gboolean on_focus_out_cb(GtkWidget*, GdkEvent*, gpointer data) {
    WindowEvent event = FocusChanged{false};
    deliver(*core_of(data), event);
    return FALSE;
}

void on_destroy_cb(GtkWidget*, gpointer data) {
    // Keeps the core alive while its own handlers are taken down.
    std::shared_ptr<WindowCore> core = *static_cast<std::shared_ptr<WindowCore>*>(data);
    // Cleared first, so any on_open_window tasks still queued see a closed window and do nothing.
    core->window = nullptr;
    core->webview = nullptr;
    core->page_listeners.clear();
    core->listeners.clear();
    // Moved into a local, so core->connections is already empty while the connections are
    // destroyed.
    std::vector<detail::SignalConnection> connections = std::move(core->connections);
    connections.clear();
    bool last = false;
    {
        std::lock_guard lock(core->app->windows_mutex);
        core->app->windows.erase(core->label);
        // The emptiness test is made under the same lock as the erase, so it already sees this
        // window removed.
        last = core->app->windows.empty();
    }
    // Closing the last window ends run() with exit code 0.
    if (last) core->app->main.quit(0);
}

template <class Handler>
detail::SignalConnection connect(const std::shared_ptr<WindowCore>& core, const char* signal, Handler handler) {
    // Each connection carries the core as its data; the callbacks read it back through core_of.
    return detail::connect_signal(core->window, signal, G_CALLBACK(handler), core);
}

std::string page_address(const WebviewAddress& address) {
    if (const auto* page = std::get_if<AppPage>(&address)) {
        return detail::app_page_address(page->path);
    }
    // Any other address is loaded from its full href.
    return std::get<url::Url>(address).href();
}

// GTK's own centre position follows the pointer's monitor; a centred window
// belongs on the primary one.
void centre_on_primary(GtkWindow* window, LogicalSize size) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    std::vector<MonitorGeometry> monitors;
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // Each monitor's geometry and primary flag, from which centre_on_primary_monitor picks the
        // position.
        monitors.push_back({area.x, area.y, area.width, area.height, gdk_monitor_is_primary(monitor) != FALSE});
    }
    // When no position comes back, the window stays where GTK places it.
    if (const auto position = centre_on_primary_monitor(monitors, size)) {
        gtk_window_move(window, position->x, position->y);
    }
}

void apply_window_settings(const App& app, GtkWindow* window, const WindowSettings& settings) {
    const AppContext& context = app.context();
    const std::string title =
        settings.title.value_or(context.config.product_name.value_or(context.package.name));
    gtk_window_set_title(window, title.c_str());
    gtk_window_set_default_size(window, settings.inner_size.width, settings.inner_size.height);
    // A fixed size pins min and max to inner_size, so min_inner_size has no effect on a window
    // that is not resizable.
    if (!settings.resizable) {
        detail::hold_window_size(window, settings.inner_size);
    } else if (settings.min_inner_size) {
        GdkGeometry geometry{};
        geometry.min_width = settings.min_inner_size->width;
        geometry.min_height = settings.min_inner_size->height;
        gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_deletable(window, settings.closable);
    gtk_window_set_decorated(window, settings.decorations);
    gtk_window_set_keep_above(window, settings.always_on_top);
    if (settings.centered) centre_on_primary(window, settings.inner_size);
    gtk_window_set_focus_on_map(window, settings.focused);
    if (settings.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        // Without an RGBA visual the window keeps its default visual, though it is still marked
        // app-paintable.
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
}

// What the window manager offers: minimize, maximize and close can be
// withheld one by one only through these hints.
void apply_window_functions(GtkWindow* window, const WindowSettings& settings) {
    // Realized first so the GdkWindow exists for gdk_window_set_functions.
    gtk_widget_realize(GTK_WIDGET(window));
    int functions = GDK_FUNC_MOVE;
    if (settings.resizable) functions |= GDK_FUNC_RESIZE;
    if (settings.minimizable) functions |= GDK_FUNC_MINIMIZE;
    // Maximize is withheld from a window that is not resizable, even when maximizable is set. For
    // example, resizable=false with minimizable and closable true gives MOVE|MINIMIZE|CLOSE.
    if (settings.maximizable && settings.resizable) functions |= GDK_FUNC_MAXIMIZE;
    if (settings.closable) functions |= GDK_FUNC_CLOSE;
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window)), static_cast<GdkWMFunction>(functions));
}

}  // namespace

void detail::hold_window_size(GtkWindow* window, LogicalSize size) {
    GdkGeometry geometry{};
    // Equal min and max hints fix the size; for example, 800×600 becomes both the smallest and the
    // largest size.
    geometry.min_width = geometry.max_width = size.width;
    geometry.min_height = geometry.max_height = size.height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry,
                                  static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Result<WebviewWindow> App::build_webview_window(WindowSettings settings) const {
    if (!core_->main.is_current()) return make_error("webview windows are built on the main thread");
    if (settings.label.empty()) return make_error("a window label must not be empty");
    // Only a Url address is checked; an AppPage is always served under the app's own scheme.
    if (const auto* address = std::get_if<url::Url>(&settings.address); address && address->scheme() == "data") {
        return make_error("a window cannot open a data URL");
    }
    {
        std::lock_guard lock(core_->windows_mutex);
        // Rejected before any widget is made, so a duplicate label leaves nothing to clean up.
        if (core_->windows.contains(settings.label)) {
            return make_error("a webview with label `" + settings.label + "` already exists");
        }
    }

    auto core = std::make_shared<WindowCore>(core_, settings.label);
    core->resizable = settings.resizable;
    // The handlers move into the core, where the web view's callbacks read them.
    core->new_window_handler = std::move(settings.new_window_handler);
    core->download_handler = std::move(settings.download_handler);
    core->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    apply_window_settings(*this, core->window, settings);
    // Needs core->window and core->app to be set; it creates core->webview, which is then packed
    // into the window.
    detail::create_webview(core, settings);
    gtk_container_add(GTK_CONTAINER(core->window), GTK_WIDGET(core->webview));
    apply_window_functions(core->window, settings);

    core->connections.push_back(connect(core, "delete-event", on_delete_cb));
    core->connections.push_back(connect(core, "focus-in-event", on_focus_in_cb));
    core->connections.push_back(connect(core, "focus-out-event", on_focus_out_cb));
    core->connections.push_back(connect(core, "destroy", on_destroy_cb));
    {
        std::lock_guard lock(core_->windows_mutex);
        // Registered before the load starts, so from here on the window counts in the last-window
        // check made on destroy.
        core_->windows.emplace(core->label, core);
    }

    // The page loads whether or not the window is shown.
    webkit_web_view_load_uri(core->webview, page_address(settings.address).c_str());
    if (settings.visible) {
        gtk_widget_show_all(GTK_WIDGET(core->window));
        if (settings.focused) {
            gtk_window_present(core->window);
            gtk_widget_grab_focus(GTK_WIDGET(core->webview));
        }
    }
    return WebviewWindow(core);
}

}  // namespace host

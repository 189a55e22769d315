// A plain GTK window that tells on stdout what reached it, so the harness's
// own test can check its X helpers before pointing them at the client:
// inner size 640x480, no smaller than 320x240.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer) {
    std::printf("click %d at %d,%d\n", static_cast<int>(event->button), static_cast<int>(event->x),
                static_cast<int>(event->y));
    std::fflush(stdout);
    return TRUE;
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer) {
    std::printf("key %s\n", gdk_keyval_name(event->keyval));
    std::fflush(stdout);
    return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("close requested\n");
    std::fflush(stdout);
    gtk_main_quit();
    return FALSE;
}

gboolean on_map(GtkWidget*, GdkEvent*, gpointer) {
    std::printf("mapped\n");
    std::fflush(stdout);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "probe window");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
    GdkGeometry hints{};
    hints.min_width = 320;
    hints.min_height = 240;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_widget_add_events(window, GDK_BUTTON_PRESS_MASK | GDK_KEY_PRESS_MASK);
    g_signal_connect(window, "button-press-event", G_CALLBACK(on_button_press), nullptr);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), nullptr);
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}

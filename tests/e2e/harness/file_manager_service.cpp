// Stands in for the desktop's file manager on a test's session bus: owns
// org.freedesktop.FileManager1 and appends each URI that ShowItems is given to
// the file named by its first argument, one per line, before it answers, so a
// caller that has its reply finds the record already written. With the second
// argument "--never-answer" it records the call and then holds it open, like
// a file manager that hangs. Prints "ready" once the name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct Service {
    const char* record_file;
    bool answer;
};

constexpr const char* kInterface = R"xml(
<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems">
      <arg type="as" name="uris" direction="in"/>
      <arg type="s" name="startup_id" direction="in"/>
    </method>
  </interface>
</node>)xml";

void on_method_call_cb(GDBusConnection*, const char*, const char*, const char*, const char* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    if (g_strcmp0(method, "ShowItems") != 0) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
        return;
    }
    GVariantIter* uris = nullptr;
    const char* startup_id = nullptr;
    g_variant_get(parameters, "(as&s)", &uris, &startup_id);
    std::string lines;
    const char* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) lines += std::string(uri) + "\n";
    g_variant_iter_free(uris);
    const Service& service = *static_cast<const Service*>(data);
    std::ofstream out(service.record_file, std::ios::app | std::ios::binary);
    out << lines;
    out.close();
    if (!out) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", "cannot record");
        return;
    }
    // A held call keeps its reference for the life of the process.
    if (!service.answer) {
        g_object_ref(invocation);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus_acquired_cb(GDBusConnection* connection, const char*, gpointer data) {
    static const GDBusInterfaceVTable vtable{on_method_call_cb, nullptr, nullptr, {}};
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    GError* error = nullptr;
    if (g_dbus_connection_register_object(connection, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                          data, nullptr, &error) == 0) {
        std::fprintf(stderr, "cannot register the object: %s\n", error->message);
        std::exit(1);
    }
    g_dbus_node_info_unref(node);
}

void on_name_acquired_cb(GDBusConnection*, const char*, gpointer) {
    std::printf("ready\n");
    std::fflush(stdout);
}

void on_name_lost_cb(GDBusConnection*, const char* name, gpointer) {
    std::fprintf(stderr, "lost or never got %s\n", name);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const bool never_answer = argc == 3 && std::string(argv[2]) == "--never-answer";
    if (argc != 2 && !never_answer) return 2;
    static Service service{argv[1], !never_answer};
    g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                   on_bus_acquired_cb, on_name_acquired_cb, on_name_lost_cb, &service, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(loop);
    return 0;
}

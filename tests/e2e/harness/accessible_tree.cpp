// Reads what an assistive tool sees of one process: the accessible objects of
// its application on the session's accessibility bus, from the application
// down, printed as one line of JSON. A page in a web view shows up with its
// headings, texts and buttons, named by the text the page gives them, so a
// test can read what a window shows without looking at glyphs.
//
// Usage: accessible_tree PID
// Exit status 0 with the tree; 1 with a message when the process has no
// accessible application (its toolkit's bridge is off, or it is gone).
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// Deep enough for a web page inside a window; a bound against a tree that loops.
constexpr int kMaxDepth = 64;

std::string take_text(gchar* text) {
    std::string out = text == nullptr ? "" : text;
    g_free(text);
    return out;
}

nlohmann::json describe(AtspiAccessible* accessible, int depth) {
    GError* error = nullptr;
    nlohmann::json node;
    node["role"] = take_text(atspi_accessible_get_role_name(accessible, &error));
    g_clear_error(&error);
    node["name"] = take_text(atspi_accessible_get_name(accessible, &error));
    g_clear_error(&error);
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    node["showing"] = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states != nullptr) g_object_unref(states);
    node["children"] = nlohmann::json::array();
    const gint count = atspi_accessible_get_child_count(accessible, &error);
    if (error != nullptr) {
        node["error"] = error->message;
        g_clear_error(&error);
        return node;
    }
    for (gint i = 0; i < count && depth < kMaxDepth; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, &error);
        if (child == nullptr) {
            g_clear_error(&error);
            continue;
        }
        node["children"].push_back(describe(child, depth + 1));
        g_object_unref(child);
    }
    return node;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: accessible_tree PID\n", stderr);
        return 2;
    }
    const auto pid = static_cast<guint>(std::strtoul(argv[1], nullptr, 10));
    if (atspi_init() < 0) {
        std::fputs("cannot reach the accessibility bus\n", stderr);
        return 1;
    }
    AtspiAccessible* desktop = atspi_get_desktop(0);
    GError* error = nullptr;
    const gint count = desktop == nullptr ? 0 : atspi_accessible_get_child_count(desktop, &error);
    g_clear_error(&error);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* application = atspi_accessible_get_child_at_index(desktop, i, &error);
        g_clear_error(&error);
        if (application == nullptr) continue;
        const guint owner = atspi_accessible_get_process_id(application, &error);
        g_clear_error(&error);
        if (owner == pid) {
            std::printf("%s\n", describe(application, 0).dump().c_str());
            return 0;
        }
        g_object_unref(application);
    }
    std::fprintf(stderr, "no accessible application of process %u\n", pid);
    return 1;
}

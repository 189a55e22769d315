/*
 * Each function returns the string form of a macro that must be defined when this file is
 * compiled, so every program path and the default URL are fixed at build time and none is looked
 * up at run time.
 */
#include "tool_paths.h"

namespace e2e::paths {

std::string kiru_client() { return KIRU_E2E_CLIENT; }
std::string demo_site() { return KIRU_E2E_DEMO_SITE; }
std::string record_args() { return KIRU_E2E_RECORD_ARGS; }
std::string file_manager_service() { return KIRU_E2E_FILE_MANAGER_SERVICE; }
std::string probe_window() { return KIRU_E2E_PROBE_WINDOW; }
std::string accessible_tree() { return KIRU_E2E_ACCESSIBLE_TREE; }
std::string xvfb() { return KIRU_E2E_XVFB; }
std::string openbox() { return KIRU_E2E_OPENBOX; }
std::string xdotool() { return KIRU_E2E_XDOTOOL; }
std::string xdpyinfo() { return KIRU_E2E_XDPYINFO; }
std::string import_screenshot() { return KIRU_E2E_IMPORT; }
std::string dbus_daemon() { return KIRU_E2E_DBUS_DAEMON; }
std::string gio() { return KIRU_E2E_GIO; }
std::string gdbus() { return KIRU_E2E_GDBUS; }
std::string unshare() { return KIRU_E2E_UNSHARE; }
// Not a program path: the URL the client falls back to.
std::string default_site_url() { return KIRU_E2E_DEFAULT_SITE_URL; }

}  // namespace e2e::paths

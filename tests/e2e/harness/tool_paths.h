#pragma once

#include <string>

// Absolute paths of the programs the harness runs, fixed when the tests are
// built so that no child is looked up through PATH.
namespace e2e::paths {

std::string kiru_client();
std::string demo_site();
std::string record_args();
std::string file_manager_service();
std::string probe_window();
std::string accessible_tree();
std::string xvfb();
std::string openbox();
std::string xdotool();
std::string xdpyinfo();
std::string import_screenshot();
std::string dbus_daemon();
std::string gio();
std::string gdbus();
std::string unshare();

// The address the client opens when CLIENT_BASE_URL is not usable, as the build sets it.
std::string default_site_url();

}  // namespace e2e::paths

#pragma once

#include <string>

// Absolute paths of the programs the harness runs, fixed when the tests are
// built so that no child is looked up through PATH.
namespace e2e::paths {

std::string kiru_client();
std::string demo_site();
std::string record_args();
std::string probe_window();
std::string xvfb();
std::string openbox();
std::string xdotool();
std::string xdpyinfo();
std::string import_screenshot();
std::string dbus_daemon();
std::string gio();
std::string gdbus();

}  // namespace e2e::paths

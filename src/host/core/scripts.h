#pragma once

#include <string_view>

namespace host::detail {

// Embedded from page_api.js and bridge_relay.js at build time.
extern const std::string_view page_api_js;
extern const std::string_view bridge_relay_js;

// The isolated script world and its message handler.
inline constexpr const char* bridge_world = "host_bridge_world";
inline constexpr const char* bridge_handler = "host_bridge";

}  // namespace host::detail

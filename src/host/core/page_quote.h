#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace host::detail {

// JSON text of a value, with ill-formed UTF-8 replaced rather than thrown on.
[[nodiscard]] inline std::string json_text(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace host::detail

#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kiru {

// The payload of "update-progress".
struct UpdateProgress {
    std::uint64_t downloaded = 0;
    std::uint64_t total = 0;  // 0 when the response states no length
    std::uint32_t percent = 0;

    bool operator==(const UpdateProgress&) const = default;
};

// The payload of "update-error".
struct UpdateError {
    std::string message;
};

[[nodiscard]] nlohmann::ordered_json to_json(const UpdateProgress& progress);
[[nodiscard]] nlohmann::ordered_json to_json(const UpdateError& error);

}  // namespace kiru

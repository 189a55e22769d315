#pragma once

// A JSON text read into the flat list of its events, so that readers of
// records can see every key, duplicates included, in document order.

#include <string>
#include <string_view>
#include <vector>

#include "host/base/result.h"

namespace kiru {

enum class JsonEventKind {
    Null,
    Boolean,
    Number,
    String,
    Key,
    BeginObject,
    EndObject,
    BeginArray,
    EndArray,
};

enum class JsonNumberKind { Integer, Float };

struct JsonEvent {
    JsonEventKind kind;
    // The text of a string or key (escapes decoded) or of a number.
    std::string text;
    bool boolean = false;
    JsonNumberKind number = JsonNumberKind::Integer;
};

// Reads exactly one JSON value: whitespace only space, tab, line feed and
// carriage return, nothing else after the value, no byte-order mark, no NUL
// byte, strings valid UTF-8. The events of a success are balanced and every key is
// followed by its value.
[[nodiscard]] host::Result<std::vector<JsonEvent>> read_json_events(std::string_view text);

}  // namespace kiru

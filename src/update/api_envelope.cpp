/*
 * Turns one JSON text into a flat list of events with read_json_events, then walks that list with
 * an EventCursor through readers for each record. read_record chooses the object or array form,
 * and both forms call a FieldReader lambda with the member's index in the record's key table. The
 * lambda reads the value at the cursor into a local record through store. The first error stops
 * the read and is passed up unchanged, and the public readers wrap the record reader in
 * read_optional where a null text means none.
 */
#include "update/api_envelope.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <functional>
#include <span>
#include <vector>

#include "update/json_events.h"

namespace kiru {

namespace {

// Walks the events of one successfully read JSON text, which are balanced:
// a record reader never runs past the end.
class EventCursor {
public:
    explicit EventCursor(const std::vector<JsonEvent>& events) : events_(events) {}

    // Both go through at(), so a read past the last event throws instead of reading outside the
    // vector; take also moves forward.
    [[nodiscard]] const JsonEvent& peek() const { return events_.at(position_); }
    const JsonEvent& take() { return events_.at(position_++); }

    // Consumes exactly one whole value. A scalar ends after one take with depth 0, while a
    // container counts its begins and ends until its matching end brings the depth back to 0. For
    // example, [1,{}] takes five events: BeginArray, Number, BeginObject, EndObject, EndArray.
    void skip_value() {
        int depth = 0;
        do {
            switch (take().kind) {
            case JsonEventKind::BeginObject:
            case JsonEventKind::BeginArray: ++depth; break;
            case JsonEventKind::EndObject:
            case JsonEventKind::EndArray: --depth; break;
            default: break;
            }
        } while (depth > 0);
    }

private:
    // Only a reference is held, so the vector must outlive the cursor, as the local events do in
    // read_whole_text.
    const std::vector<JsonEvent>& events_;
    std::size_t position_ = 0;
};

// Builds the "found" half of a type error. For example, an Integer number with text 3 gives
// "integer `3`"; keys and end events give "end of value".
std::string describe(const JsonEvent& value) {
    switch (value.kind) {
    case JsonEventKind::Null: return "null";
    case JsonEventKind::Boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonEventKind::Number:
        return (value.number == JsonNumberKind::Integer ? "integer `" : "floating point `") + value.text + "`";
    case JsonEventKind::String: return "string \"" + value.text + "\"";
    case JsonEventKind::BeginObject: return "map";
    case JsonEventKind::BeginArray: return "sequence";
    default: return "end of value";
    }
}

// For example, a null where a boolean belongs gives "invalid type: null, expected a boolean".
host::Error invalid_type(const JsonEvent& found, std::string_view expected) {
    return host::make_error("invalid type: " + describe(found) + ", expected " + std::string(expected));
}

// Assigns only on success; on an error the target keeps its old value and the error is returned.
template <class T>
host::Result<void> store(T& target, host::Result<T> value) {
    if (!value) return value.error();
    target = std::move(value).value();
    return {};
}

host::Result<bool> read_boolean(EventCursor& in) {
    const JsonEvent& value = in.peek();
    // The type is checked before take, so on a mismatch the cursor stays on the offending event.
    if (value.kind != JsonEventKind::Boolean) return invalid_type(value, "a boolean");
    return in.take().boolean;
}

host::Result<std::string> read_text(EventCursor& in) {
    const JsonEvent& value = in.peek();
    if (value.kind != JsonEventKind::String) return invalid_type(value, "a string");
    return in.take().text;
}

// A null event is consumed and gives an empty optional. Anything else goes to read_present, and
// its error is passed through, so a null member reads like an absent one.
template <class T>
host::Result<std::optional<T>> read_optional(EventCursor& in, host::Result<T> (*read_present)(EventCursor&)) {
    if (in.peek().kind == JsonEventKind::Null) {
        in.take();
        return std::optional<T>();
    }
    auto value = read_present(in);
    if (!value) return value.error();
    return std::optional<T>(std::move(value).value());
}

// The name appears only in error messages. Each key's position is the field index passed to the
// FieldReader and the bit set in the FieldSet.
struct RecordShape {
    std::string_view name;
    std::span<const std::string_view> keys;  // in the order of the array form
};

// Which members a record's text gave.
using FieldSet = std::bitset<8>;
// Reads the value of member `field` at the cursor into the record.
using FieldReader = std::function<host::Result<void>(std::size_t field)>;

// After the opening event, each member is a Key event followed by its value, and the loop runs
// until EndObject. The returned set lets callers check for required members.
host::Result<FieldSet> read_object_form(EventCursor& in, const RecordShape& shape, const FieldReader& read_field) {
    in.take();
    FieldSet seen;
    while (in.peek().kind != JsonEventKind::EndObject) {
        const std::string& key = in.take().text;
        const auto found = std::find(shape.keys.begin(), shape.keys.end(), key);
        if (found == shape.keys.end()) {
            // An unknown key's whole value is skipped, however deeply nested.
            in.skip_value();
            continue;
        }
        const auto field = static_cast<std::size_t>(found - shape.keys.begin());
        // A known key that repeats fails before its second value is read; for example,
        // {"success":true,"success":false} gives "duplicate field `success`".
        if (seen[field]) return host::make_error("duplicate field `" + key + "`");
        seen.set(field);
        if (auto read = read_field(field); !read) return read.error();
    }
    in.take();
    return seen;
}

// Elements are read in key-table order. Extra elements are skipped but still counted, so the
// length check below rejects them after the closing event. For example, [true] for ApiEnvelope
// gives "invalid length 1, expected struct ApiEnvelope with 2 elements", and [true,null,5] fails
// the same way with 3.
host::Result<FieldSet> read_array_form(EventCursor& in, const RecordShape& shape, const FieldReader& read_field) {
    in.take();
    std::size_t count = 0;
    for (; in.peek().kind != JsonEventKind::EndArray; ++count) {
        if (count >= shape.keys.size()) {
            in.skip_value();
        } else if (auto read = read_field(count); !read) {
            return read.error();
        }
    }
    in.take();
    if (count != shape.keys.size()) {
        return host::make_error("invalid length " + std::to_string(count) + ", expected struct " +
                                std::string(shape.name) + " with " + std::to_string(shape.keys.size()) +
                                " elements");
    }
    // Passing the length check means every member was given, so every bit is set.
    FieldSet all;
    for (std::size_t field = 0; field < shape.keys.size(); ++field) all.set(field);
    return all;
}

// Anything but an object or array fails; for example, null gives "invalid type: null, expected
// struct ApiEnvelope".
host::Result<FieldSet> read_record(EventCursor& in, const RecordShape& shape, const FieldReader& read_field) {
    switch (in.peek().kind) {
    case JsonEventKind::BeginObject: return read_object_form(in, shape, read_field);
    case JsonEventKind::BeginArray: return read_array_form(in, shape, read_field);
    default: return invalid_type(in.peek(), "struct " + std::string(shape.name));
    }
}

// A key's position in these tables is the index that the lambdas below switch on, so the order of
// the tables and the cases must match.
constexpr std::array<std::string_view, 2> kDownloadUrlsKeys{"windows", "macos"};
constexpr std::array<std::string_view, 5> kVersionDataKeys{"force_update", "title", "content", "button_title",
                                                           "download"};
constexpr std::array<std::string_view, 2> kEnvelopeKeys{"success", "data"};

host::Result<ClientDownloadUrls> read_download_urls(EventCursor& in) {
    ClientDownloadUrls urls;
    // Field 0 is windows; the only other index is 1, macos.
    const auto fields = read_record(in, {"ClientDownloadUrls", kDownloadUrlsKeys}, [&](std::size_t field) {
        return store(field == 0 ? urls.windows : urls.macos, read_optional(in, read_text));
    });
    if (!fields) return fields.error();
    return urls;
}

host::Result<ClientVersionData> read_version_data(EventCursor& in) {
    ClientVersionData data;
    const auto fields =
        read_record(in, {"ClientVersionData", kVersionDataKeys}, [&](std::size_t field) -> host::Result<void> {
            // The case numbers follow kVersionDataKeys; default is index 4, download, which is
            // read as a nested record through the same cursor.
            switch (field) {
            case 0: return store(data.force_update, read_boolean(in));
            case 1: return store(data.title, read_optional(in, read_text));
            case 2: return store(data.content, read_optional(in, read_text));
            case 3: return store(data.button_title, read_optional(in, read_text));
            default: return store(data.download, read_optional(in, read_download_urls));
            }
        });
    if (!fields) return fields.error();
    // Only force_update is required. The array form always sets its bit, and an explicit null
    // still fails earlier in read_boolean.
    if (!fields.value()[0]) return host::make_error("missing field `force_update`");
    return data;
}

host::Result<ApiEnvelope> read_envelope(EventCursor& in) {
    ApiEnvelope envelope;
    // Both members are optional, so {} reads as an envelope with neither set.
    const auto fields = read_record(in, {"ApiEnvelope", kEnvelopeKeys}, [&](std::size_t field) {
        return field == 0 ? store(envelope.success, read_optional(in, read_boolean))
                          : store(envelope.data, read_optional(in, read_version_data));
    });
    if (!fields) return fields.error();
    return envelope;
}

// A text that fails to parse is rejected before any record reading. The events stay alive for the
// whole read.
template <class T>
host::Result<T> read_whole_text(std::string_view text, const std::function<host::Result<T>(EventCursor&)>& read) {
    auto events = read_json_events(text);
    if (!events) return events.error();
    EventCursor in(events.value());
    return read(in);
}

}  // namespace

host::Result<ApiEnvelope> read_api_envelope(std::string_view body) {
    return read_whole_text<ApiEnvelope>(body, read_envelope);
}

// read_optional lets a top-level null give none instead of a type error.
host::Result<std::optional<ClientVersionData>> read_client_version_data(std::string_view text) {
    return read_whole_text<std::optional<ClientVersionData>>(
        text, [](EventCursor& in) { return read_optional(in, read_version_data); });
}

host::Result<std::optional<ClientDownloadUrls>> read_client_download_urls(std::string_view text) {
    return read_whole_text<std::optional<ClientDownloadUrls>>(
        text, [](EventCursor& in) { return read_optional(in, read_download_urls); });
}

}  // namespace kiru

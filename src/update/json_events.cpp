/*
 * read_json_events rejects a leading byte-order mark and any NUL byte. It then runs nlohmann's SAX
 * parser in strict mode with EventCollector as the handler, which appends one JsonEvent for each
 * callback. Integers are kept as the decimal text of the parsed value, and floats as the text the
 * library passes. Returning false from a callback stops the parse; the stripped text of the first
 * parse error becomes the error.
 */
#include "update/json_events.h"

#include <nlohmann/json.hpp>

namespace kiru {

namespace {

using Json = nlohmann::json;

class EventCollector {
public:
    bool null() { return add({JsonEventKind::Null, {}}); }
    bool boolean(bool value) { return add({JsonEventKind::Boolean, {}, value}); }
    // Signed and unsigned integers both become Integer numbers holding their std::to_string text,
    // for example 10 gives "10".
    bool number_integer(Json::number_integer_t value) { return add_integer(std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add_integer(std::to_string(value)); }
    // The parsed double is ignored; the text the library passes is kept so no digits are lost.
    bool number_float(Json::number_float_t, const Json::string_t& text) {
        return add({JsonEventKind::Number, text, false, JsonNumberKind::Float});
    }
    bool string(Json::string_t& value) { return add({JsonEventKind::String, std::move(value)}); }
    // Returning false here would abort the parse, like a parse error.
    bool binary(Json::binary_t&) { return false; }  // not produced by the JSON format
    bool key(Json::string_t& value) { return add({JsonEventKind::Key, std::move(value)}); }
    bool start_object(std::size_t) { return add({JsonEventKind::BeginObject, {}}); }
    bool end_object() { return add({JsonEventKind::EndObject, {}}); }
    bool start_array(std::size_t) { return add({JsonEventKind::BeginArray, {}}); }
    bool end_array() { return add({JsonEventKind::EndArray, {}}); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string_view message = error.what();
        if (const auto tag_end = message.find("] "); message.starts_with('[') && tag_end != message.npos) {
            message.remove_prefix(tag_end + 2);
        }
        error_ = std::string(message);
        // False stops the parser, so sax_parse returns false and read_json_events reports error_.
        return false;
    }

    std::vector<JsonEvent>& events() { return events_; }
    const std::string& error() const { return error_; }

private:
    // Every event callback returns true through here, so parsing continues.
    bool add(JsonEvent event) {
        events_.push_back(std::move(event));
        return true;
    }
    bool add_integer(std::string text) {
        return add({JsonEventKind::Number, std::move(text), false, JsonNumberKind::Integer});
    }

    std::vector<JsonEvent> events_;
    std::string error_;
};

}  // namespace

host::Result<std::vector<JsonEvent>> read_json_events(std::string_view text) {
    // The library would skip a byte-order mark by itself.
    if (text.starts_with("\xEF\xBB\xBF")) return host::make_error("byte-order mark before the JSON value");
    // The library would take a NUL byte for the end of the input.
    if (const auto nul = text.find('\0'); nul != text.npos) {
        return host::make_error("NUL byte at offset " + std::to_string(nul));
    }
    EventCollector collector;
    // Strict mode requires the input to be one JSON value followed only by whitespace, and with
    // ignore_comments false, comments are errors.
    const bool read = Json::sax_parse(text.begin(), text.end(), &collector, nlohmann::detail::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
    if (!read) return host::make_error(collector.error());
    // The events are moved out, since the collector ends here.
    return std::move(collector.events());
}

}  // namespace kiru

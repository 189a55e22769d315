/*
 * Implements Responder by forwarding each answer to the shared PendingReply, with true for resolve
 * and false for reject. The detail helpers build the argument error texts that Invoke::arg
 * returns. Those texts name the key, the command, the kind of value received and the kind
 * expected.
 */
#include "host/core/invoke.h"

#include "host/core/pending_reply.h"

namespace host {

Responder::Responder(std::shared_ptr<detail::PendingReply> pending) : pending_(std::move(pending)) {}

void Responder::resolve(nlohmann::ordered_json value) const { pending_->send(true, std::move(value)); }

void Responder::reject(nlohmann::ordered_json value) const { pending_->send(false, std::move(value)); }

namespace detail {

// Examples: 5 gives "integer `5`"; "hi" gives string "hi" with its quotes; bad UTF-8 in a string
// is replaced, not thrown; arrays and objects are named only by kind.
std::string describe_unexpected(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::null:
            return "null";
        case nlohmann::ordered_json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case nlohmann::ordered_json::value_t::number_integer:
        case nlohmann::ordered_json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case nlohmann::ordered_json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case nlohmann::ordered_json::value_t::string:
            return "string " + value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        case nlohmann::ordered_json::value_t::array:
            return "sequence";
        default:
            return "map";
    }
}

Error missing_key_error(std::string_view command, std::string_view key) {
    // Example: "command listen missing required key handler".
    return make_error("command " + std::string(command) + " missing required key " + std::string(key));
}

Error invalid_arg_error(std::string_view command, std::string_view key, const nlohmann::ordered_json& value,
                        std::string_view expected) {
    // Example: key "event", command "listen", value 5 and "a string" give "invalid args `event`
    // for command `listen`: invalid type: integer `5`, expected a string".
    return make_error("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                      "`: invalid type: " + describe_unexpected(value) + ", expected " + std::string(expected));
}

}  // namespace detail
}  // namespace host

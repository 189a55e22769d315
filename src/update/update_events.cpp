/*
 * Converts download events into the JSON payloads sent to web views; ordered_json keeps the keys
 * in the order they are written here.
 */
#include "update/update_events.h"

namespace kiru {

nlohmann::ordered_json to_json(const UpdateProgress& progress) {
    nlohmann::ordered_json json;
    json["downloaded"] = progress.downloaded;
    json["total"] = progress.total;
    json["percent"] = progress.percent;
    return json;
}

nlohmann::ordered_json to_json(const UpdateError& error) {
    nlohmann::ordered_json json;
    json["message"] = error.message;
    return json;
}

}  // namespace kiru

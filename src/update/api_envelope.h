#pragma once

// The records of the site's client-version reply and their strict reader.
// Each record may come as an object (keys in any order, unknown keys
// skipped, no key twice) or as an array of its members in table order.
// Optional members treat null like absence.

#include <optional>
#include <string>
#include <string_view>

#include "host/base/result.h"

namespace kiru {

struct ClientDownloadUrls {
    std::optional<std::string> windows;
    std::optional<std::string> macos;

    friend bool operator==(const ClientDownloadUrls&, const ClientDownloadUrls&) = default;
};

struct ClientVersionData {
    bool force_update = false;  // required: its absence makes the reply unreadable
    std::optional<std::string> title;
    std::optional<std::string> content;
    std::optional<std::string> button_title;
    std::optional<ClientDownloadUrls> download;

    friend bool operator==(const ClientVersionData&, const ClientVersionData&) = default;
};

struct ApiEnvelope {
    std::optional<bool> success;
    std::optional<ClientVersionData> data;

    friend bool operator==(const ApiEnvelope&, const ApiEnvelope&) = default;
};

// Each reads one whole JSON text. The error's message describes the fault
// for diagnostics ("missing field `force_update`", "duplicate field
// `success`", "invalid length 1, expected struct ApiEnvelope with 2
// elements", "invalid type: null, expected struct ApiEnvelope", ...).
[[nodiscard]] host::Result<ApiEnvelope> read_api_envelope(std::string_view body);
// A null text gives none, as for the `data` member.
[[nodiscard]] host::Result<std::optional<ClientVersionData>> read_client_version_data(std::string_view text);
// A null text gives none, as for the `download` member.
[[nodiscard]] host::Result<std::optional<ClientDownloadUrls>> read_client_download_urls(std::string_view text);

}  // namespace kiru

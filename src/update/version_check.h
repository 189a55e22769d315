#pragma once

// The part of the start-up version check that needs no window: the request
// to the site's client-version interface and what its reply asks for. The
// caller logs the outcome's line and, for a forced update, stores the record
// and shows the update window.

#include <optional>
#include <string>
#include <variant>

#include "host/http/http_client.h"
#include "host/url/url.h"
#include "shell/app_state.h"

namespace kiru {

// The check could not tell; `reason` is the text for the diagnostic line.
struct VersionCheckFailed {
    std::string reason;
};
// The reply asks for no forced update.
struct NoForcedUpdate {};
// A forced update without a usable Windows installer address.
struct ForcedUpdateSkipped {};
struct ForcedUpdate {
    PendingUpdate update;
};

using VersionCheckOutcome = std::variant<VersionCheckFailed, NoForcedUpdate, ForcedUpdateSkipped, ForcedUpdate>;

// The base with the interface's path and only the version and platform
// query pairs; scheme, user information, host and port stay.
[[nodiscard]] host::url::Url version_request_url(const host::url::Url& base);

// The client's user agent, 12 s until the response head and 12 s for the whole body.
[[nodiscard]] host::http::Options version_check_http_options();

// Makes the one request of the check and reads the reply.
[[nodiscard]] VersionCheckOutcome check_for_forced_update(const host::url::Url& base,
                                                          const host::http::Options& options);

// The diagnostic line, ending in "\n", that the outcome calls for, if any.
[[nodiscard]] std::optional<std::string> version_check_log_line(const VersionCheckOutcome& outcome);

}  // namespace kiru

/*
 * Performs the version-check request and maps the reply to one of four outcomes.
 * check_for_forced_update builds the address, checks the head's status, caps the body, parses the
 * envelope and hands it to outcome_of_reply. version_check_log_line then picks a diagnostic for
 * the failed and skipped outcomes.
 */
#include "update/version_check.h"

#include <cstddef>

#include "host/base/unicode_trim.h"
#include "host/http/status_text.h"
#include "program/identity.h"
#include "shell/user_agent.h"
#include "update/api_envelope.h"

namespace kiru {

namespace {

using namespace std::chrono_literals;

constexpr const char* kDecodeFailure = "error decoding response body";
// The reply is a few hundred bytes; a body far beyond that is no reply.
constexpr std::size_t kMaxReplySize = 1u << 20;

constexpr const char* kDefaultTitle = "发现新版本";
constexpr const char* kDefaultContent = "有可用的新版本，更新后体验更好，建议现在升级。";
constexpr const char* kDefaultButtonTitle = "立即升级";

VersionCheckOutcome outcome_of_reply(const ApiEnvelope& envelope) {
    if (envelope.success == false) return VersionCheckFailed{"version api success=false"};
    if (!envelope.data) return VersionCheckFailed{"version api missing data"};
    const ClientVersionData& data = *envelope.data;
    if (!data.force_update) return NoForcedUpdate{};
    // A missing or whitespace-only address counts as empty, so "  " gives ForcedUpdateSkipped; the
    // stored address is the trimmed one.
    const std::string_view windows =
        data.download && data.download->windows ? host::trim_unicode_whitespace(*data.download->windows) : "";
    if (windows.empty()) return ForcedUpdateSkipped{};
    // Absent texts fall back to the defaults above, but present, empty ones are kept as they are.
    return ForcedUpdate{PendingUpdate{
        data.title.value_or(kDefaultTitle),
        data.content.value_or(kDefaultContent),
        data.button_title.value_or(kDefaultButtonTitle),
        std::string(windows),
    }};
}

}  // namespace

host::url::Url version_request_url(const host::url::Url& base) {
    host::url::Url url = base;
    url.set_pathname("/api/client/version");
    url.set_hash("");
    url.set_search(host::url::serialize_form_urlencoded({{"version", kProgramVersion}, {"platform", "windows"}}));
    return url;
}

host::http::Options version_check_http_options() {
    host::http::Options options;
    options.user_agent = user_agent();
    options.head_timeout = 12s;
    options.body_timeout = 12s;
    options.body_deadline = host::http::BodyDeadline::WholeBody;
    return options;
}

VersionCheckOutcome check_for_forced_update(const host::url::Url& base, const host::http::Options& options) {
    bool head_accepted = false;
    std::string body;
    const auto fetched = host::http::get(
        version_request_url(base).href(), options,
        [&](const host::http::ResponseHead& head) -> host::Result<void> {
            // A rejected head fails the request before head_accepted is set, so its message, such
            // as "version api http" plus the text for 404, becomes the reason. Transport failures
            // before the head keep their own message.
            if (head.status < 200 || head.status > 299) {
                return host::make_error("version api http " + host::http::status_text(head.status));
            }
            head_accepted = true;
            return {};
        },
        [&](std::string_view chunk) -> host::Result<void> {
            // Checked before appending, so the body never exceeds 1 MiB; a reply over the cap is
            // reported like an undecodable one.
            if (body.size() + chunk.size() > kMaxReplySize) return host::make_error(kDecodeFailure);
            body += chunk;
            return {};
        });
    // Once the head is in, every failure is one of reading the body.
    if (!fetched) return VersionCheckFailed{head_accepted ? kDecodeFailure : fetched.error().message};
    const auto envelope = read_api_envelope(body);
    // Any failure of read_api_envelope gives the same reason as a failed body read.
    if (!envelope) return VersionCheckFailed{kDecodeFailure};
    return outcome_of_reply(envelope.value());
}

std::optional<std::string> version_check_log_line(const VersionCheckOutcome& outcome) {
    if (const auto* failed = std::get_if<VersionCheckFailed>(&outcome)) {
        return "[kiru] version check failed: " + failed->reason + "\n";
    }
    if (std::holds_alternative<ForcedUpdateSkipped>(outcome)) {
        return std::string("[kiru] force update skipped: no platform download url\n");
    }
    return std::nullopt;
}

}  // namespace kiru

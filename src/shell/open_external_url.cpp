/*
 * Checks a page-supplied address and opens it. Surrounding Unicode whitespace is trimmed, the rest
 * is parsed as an absolute URL, and only http and https pass.
 */
#include "shell/open_external_url.h"

#include <string>

#include "host/base/unicode_trim.h"
#include "shell/external_links.h"

namespace kiru {

host::Result<host::url::Url> parse_external_url(std::string_view url) {
    auto parsed = host::url::parse(host::trim_unicode_whitespace(url));
    if (!parsed) return parsed.error();
    if (parsed->scheme() != "http" && parsed->scheme() != "https") {
        return host::make_error("unsupported url scheme");
    }
    return parsed;
}

host::Result<void> open_external_url(const host::App& app, std::string_view url) {
    auto parsed = parse_external_url(url);
    if (!parsed) return parsed.error();
    // Succeeds once the task is handed over; the serialized href is what gets opened.
    schedule_open_url(app, parsed->href());
    return {};
}

}  // namespace kiru

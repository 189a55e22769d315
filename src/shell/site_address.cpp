/*
 * Parses the configured address only when it is valid UTF-8; otherwise, or when parsing fails, the
 * built-in address is used, and if that does not parse the program ends.
 */
#include "shell/site_address.h"

#include "host/base/fatal.h"
#include "host/base/utf8.h"
#include "program/build_settings.h"

namespace kiru {

host::url::Url choose_site_address(const std::optional<std::string>& configured) {
    if (configured && host::utf8::is_valid(*configured)) {
        if (auto parsed = host::url::parse(*configured)) return std::move(parsed).value();
    }
    auto fallback = host::url::parse(kDefaultSiteUrl);
    if (!fallback) host::fatal("default url");
    return std::move(fallback).value();
}

}  // namespace kiru

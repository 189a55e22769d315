/*
 * Recognises and builds addresses on the program's own scheme and host. A page with any explicit
 * port does not count as one of them.
 */
#include "host/core/app_origin.h"

namespace host::detail {

bool is_app_origin(const url::Url& page) {
    return page.scheme() == app_scheme && page.hostname() == app_host && !page.port_number();
}

std::string app_page_address(std::string_view path) {
    return std::string(app_scheme) + "://" + app_host + (path.starts_with('/') ? "" : "/") + std::string(path);
}

}  // namespace host::detail

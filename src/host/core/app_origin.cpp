#include "host/core/app_origin.h"

#include "host/core/app_core.h"
#include "host/core/window_core.h"

namespace host::detail {

bool is_app_origin(const url::Url& page) {
    return page.scheme() == app_scheme && page.hostname() == "localhost" && !page.port_number();
}

}  // namespace host::detail

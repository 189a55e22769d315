#include "context/app_capability.h"

#include "program/build_settings.h"

namespace kiru {

std::string_view maker_domain() { return kMakerDomain; }

AppCapability app_capability(std::string_view domain) {
    const std::string d(domain);
    AppCapability capability;
    capability.windows = {"main", "update"};
    capability.local = true;
    capability.remote_urls = {
        "https://" + d + "/*", "https://*." + d + "/*", "http://" + d + "/*",
        "http://*." + d + "/*", "http://localhost:*/*", "http://127.0.0.1:*/*",
    };
    capability.permissions = {"core:default", "opener:default", "allow-open-external-url",
                              "allow-print-page", "allow-update-commands"};
    return capability;
}

}  // namespace kiru

#pragma once

#include <httplib.h>

#include <string>

#include "version_api.h"

namespace demo {

struct SiteAddresses {
    std::string origin;      // "http://127.0.0.1:8765", the site itself
    std::string other_site;  // the origin that external links point to
};

// The site's routes: pages, the download, the installer, the version
// interface and the switch that makes it demand a forced update.
void add_site_routes(httplib::Server& server, VersionApi& version_api, const SiteAddresses& addresses);
// The one page of the other origin.
void add_other_site_routes(httplib::Server& server);
// One line on stdout per request: method, path, status and user agent.
void log_requests(httplib::Server& server, const std::string& name);

}  // namespace demo

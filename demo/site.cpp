#include "site.h"

#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>

#include "pages.h"
#include "report_pdf.h"

namespace demo {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kJson = "application/json; charset=utf-8";

// Bytes that stand in for an installer; the demo offers nothing real to run.
std::string demo_installer() {
    std::string bytes = "MZ";
    bytes += std::string(4094, '\0');
    return bytes;
}

std::mutex log_mutex;

}  // namespace

void add_site_routes(httplib::Server& server, VersionApi& version_api, const SiteAddresses& addresses) {
    server.Get("/", [&version_api](const httplib::Request&, httplib::Response& res) {
        res.set_content(home_page(version_api.force_update()), kHtml);
    });
    server.Get("/links", [other = addresses.other_site + "/"](const httplib::Request&, httplib::Response& res) {
        res.set_content(links_page(other), kHtml);
    });
    server.Get("/files/report.pdf", [pdf = make_report_pdf("Kiru demo report")](const httplib::Request&,
                                                                                  httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
        res.set_content(pdf, "application/pdf");
    });
    server.Get("/files/KiruSetup.exe", [installer = demo_installer()](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Disposition", "attachment; filename=\"KiruSetup.exe\"");
        res.set_content(installer, "application/octet-stream");
    });
    server.Get("/api/client/version",
               [&version_api, installer = addresses.origin + "/files/KiruSetup.exe"](const httplib::Request&,
                                                                                      httplib::Response& res) {
                   res.set_content(version_api.reply(installer), kJson);
               });
    // POST /api/demo/force-update?enabled=true|false switches the answer above.
    server.Post("/api/demo/force-update", [&version_api](const httplib::Request& req, httplib::Response& res) {
        const std::string enabled = req.get_param_value("enabled");
        if (enabled != "true" && enabled != "false") {
            res.status = 400;
            res.set_content(R"({"success":false,"message":"enabled must be true or false"})", kJson);
            return;
        }
        version_api.set_force_update(enabled == "true");
        res.set_content(nlohmann::json{{"success", true}, {"data", {{"force_update", version_api.force_update()}}}}
                            .dump(),
                        kJson);
    });
}

void add_other_site_routes(httplib::Server& server) {
    server.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(other_site_page(), kHtml); });
}

void log_requests(httplib::Server& server, const std::string& name) {
    server.set_logger([name](const httplib::Request& req, const httplib::Response& res) {
        std::lock_guard lock(log_mutex);
        std::printf("%s %s %s %d %s\n", name.c_str(), req.method.c_str(), req.path.c_str(), res.status,
                    req.get_header_value("User-Agent").c_str());
        std::fflush(stdout);
    });
}

}  // namespace demo

#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/base/result.h"
#include "wait.h"

namespace e2e {

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target;  // path and query exactly as the request line had them
    std::multimap<std::string, std::string> query;
    std::multimap<std::string, std::string> headers;  // names as sent; look up with header()
    std::string body;

    // The first value of a header, its name compared without case; empty when absent.
    [[nodiscard]] std::string header(const std::string& name) const;
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
using RequestPredicate = std::function<bool(const RecordedRequest&)>;
using ReportPredicate = std::function<bool(const nlohmann::json&)>;

// An HTTP server on a loopback address and a port the system picks. It keeps
// every request it gets, and every JSON body that a page posts to /__report.
// Routes may be added while it runs.
class LoopbackServer {
public:
    // 127.0.0.1 for the site under test; 127.0.0.2 and the like make a second origin.
    static host::Result<std::unique_ptr<LoopbackServer>> start(const std::string& host = "127.0.0.1");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    // "http://127.0.0.1:PORT"
    [[nodiscard]] std::string origin() const;
    // origin() + path, path starting with "/".
    [[nodiscard]] std::string url(const std::string& path) const;

    void get(const std::string& path, Handler handler);
    void post(const std::string& path, Handler handler);
    // A UTF-8 HTML page at `path`.
    void page(const std::string& path, const std::string& html);

    [[nodiscard]] std::vector<RecordedRequest> requests() const;
    std::optional<RecordedRequest> wait_for_request(const RequestPredicate& matches, Timeout timeout);
    [[nodiscard]] std::vector<nlohmann::json> reports() const;
    std::optional<nlohmann::json> wait_for_report(const ReportPredicate& matches, Timeout timeout);

    // A script for test pages that defines kiruReport(value): posts the value as
    // JSON to this server's /__report (a plain-text body, so no CORS preflight).
    [[nodiscard]] std::string report_script() const;

private:
    LoopbackServer() = default;
    void route(const httplib::Request& req, httplib::Response& res);

    std::string host_;
    int port_ = 0;
    httplib::Server server_;
    std::thread listener_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<RecordedRequest> requests_;
    std::vector<nlohmann::json> reports_;
};

}  // namespace e2e

/*
 * Serves HTTP on a loopback host for end-to-end tests. cpp-httplib hands every request of the
 * registered methods to route(). route() records the request, answers the /__report endpoint
 * itself, and otherwise dispatches to a handler looked up by method and path. One mutex guards
 * routes, requests and reports, and changed_ is notified on each new request or report so the
 * wait_for_ methods can block until a predicate matches. The destructor stops the accept loop and
 * joins its thread.
 */
#include "loopback_server.h"

#include <algorithm>
#include <cctype>

namespace e2e {
namespace {

constexpr const char* kReportPath = "/__report";

// std::ranges::equal also compares lengths, so names of different length never match; each byte is
// folded through tolower as unsigned char.
bool same_name(const std::string& a, const std::string& b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Copies the request so it outlives the httplib callback; the query and header multimaps keep
// repeated names.
RecordedRequest record_of(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    r.target = req.target;
    r.query.insert(req.params.begin(), req.params.end());
    r.headers.insert(req.headers.begin(), req.headers.end());
    r.body = req.body;
    return r;
}

// Lets pages served from another loopback origin post reports here.
void allow_any_origin(httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_header("Access-Control-Allow-Headers", "*");
}

}  // namespace

// Linear scan in the multimap's case-sensitive key order, so when one name was sent in several
// spellings the value returned is the first in that order, not necessarily the first sent.
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (same_name(key, name)) return value;
    return {};
}

host::Result<std::unique_ptr<LoopbackServer>> LoopbackServer::start(const std::string& host) {
    std::unique_ptr<LoopbackServer> server(new LoopbackServer());
    server->host_ = host;
    // One catch-all per method, so that routes can change while the server
    // runs and every request, with its body read, passes one place.
    const std::string any_path = ".*";
    const auto route = [s = server.get()](const httplib::Request& req, httplib::Response& res) { s->route(req, res); };
    server->server_.Get(any_path, route);
    server->server_.Post(any_path, route);
    server->server_.Put(any_path, route);
    server->server_.Delete(any_path, route);
    server->server_.Options(any_path, route);
    // The system picks the port; a result not above zero is a failure, and the unique_ptr then
    // destroys the half-built server.
    server->port_ = server->server_.bind_to_any_port(host);
    if (server->port_ <= 0) return host::make_error("cannot bind a port on " + host);
    // listen_after_bind runs the accept loop on this thread until the destructor calls stop().
    server->listener_ = std::thread([s = server.get()] { s->server_.listen_after_bind(); });
    // stop() is a no-op until the accept loop runs, so teardown waits for it.
    if (!wait_until([s = server.get()] { return s->server_.is_running(); }, 30s))
        return host::make_error("the server on " + host + " did not start");
    return server;
}

LoopbackServer::~LoopbackServer() {
    server_.stop();
    if (listener_.joinable()) listener_.join();
}

std::string LoopbackServer::origin() const { return "http://" + host_ + ":" + std::to_string(port_); }

std::string LoopbackServer::url(const std::string& path) const { return origin() + path; }

void LoopbackServer::get(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{"GET", path}] = std::move(handler);
}

void LoopbackServer::post(const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[{"POST", path}] = std::move(handler);
}

void LoopbackServer::page(const std::string& path, const std::string& html) {
    get(path, [html](const httplib::Request&, httplib::Response& res) {
        res.set_content(html, "text/html; charset=utf-8");
    });
}

// The handler is copied out and called after the lock is released, so a handler may add routes or
// take long without blocking other requests or waiters.
void LoopbackServer::route(const httplib::Request& req, httplib::Response& res) {
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Recorded before anything is answered, so preflights, reports and requests that end in
        // 404 all show up in requests().
        requests_.push_back(record_of(req));
        changed_.notify_all();
        if (req.path == kReportPath && req.method == "OPTIONS") {
            allow_any_origin(res);
            res.status = 204;
            return;
        }
        if (req.path == kReportPath && req.method == "POST") {
            allow_any_origin(res);
            // With exceptions off, bad JSON yields a discarded value instead of throwing; a body
            // of "{" gets a 400 and nothing is stored.
            auto report = nlohmann::json::parse(req.body, nullptr, false);
            if (report.is_discarded()) {
                res.status = 400;
                res.set_content("report is not JSON", "text/plain");
                return;
            }
            reports_.push_back(std::move(report));
            changed_.notify_all();
            res.status = 204;
            return;
        }
        // HEAD is looked up as GET, so a path registered with get() or page() also answers HEAD.
        const auto found = routes_.find({req.method == "HEAD" ? "GET" : req.method, req.path});
        if (found == routes_.end()) {
            res.status = 404;
            return;
        }
        handler = found->second;
    }
    handler(req, res);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::optional<RecordedRequest> LoopbackServer::wait_for_request(const RequestPredicate& matches, Timeout timeout) {
    std::unique_lock lock(mutex_);
    std::optional<RecordedRequest> found;
    // The predicate is checked before the first sleep and rescans from the start on each wake, so
    // an earlier recorded match returns at once and the earliest match is the one returned.
    changed_.wait_for(lock, timeout, [&] {
        const auto it = std::ranges::find_if(requests_, matches);
        if (it != requests_.end()) found = *it;
        return found.has_value();
    });
    return found;
}

std::vector<nlohmann::json> LoopbackServer::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

std::optional<nlohmann::json> LoopbackServer::wait_for_report(const ReportPredicate& matches, Timeout timeout) {
    std::unique_lock lock(mutex_);
    std::optional<nlohmann::json> found;
    changed_.wait_for(lock, timeout, [&] {
        const auto it = std::ranges::find_if(reports_, matches);
        if (it != reports_.end()) found = *it;
        return found.has_value();
    });
    return found;
}

// The URL goes through json dump so it lands in the script as a quoted, escaped JavaScript string.
std::string LoopbackServer::report_script() const {
    return "window.kiruReport = function (value) {\n"
           "  return fetch(" + nlohmann::json(url(kReportPath)).dump() +
           ", {method: 'POST', headers: {'Content-Type': 'text/plain'}, body: JSON.stringify(value)});\n"
           "};\n";
}

}  // namespace e2e

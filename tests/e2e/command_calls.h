#pragma once

// Test pages that call page commands through the client's bridge and report
// each reply, and the client run that shows them.

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "client_session.h"
#include "loopback_server.h"

namespace e2e {

// One command call and the reply the page must get: resolved (ok) or
// rejected, with the exact value.
struct CallCase {
    std::string cmd;
    nlohmann::json args;
    bool ok;
    nlohmann::json value;
};

// The calls as the page's runCalls() takes them: [{cmd, args}].
inline nlohmann::json calls_of(const std::vector<CallCase>& cases) {
    nlohmann::json calls = nlohmann::json::array();
    for (const auto& c : cases) calls.push_back({{"cmd", c.cmd}, {"args", c.args}});
    return calls;
}

// Defines runCalls(calls): makes the calls one after another through the
// page-global API object and settles with [{ok, value}] in their order.
inline const char* const run_calls_script = R"JS(
window.runCalls = async function (calls) {
  const replies = [];
  for (const call of calls) {
    try {
      replies.push({ok: true, value: await window.__HOST__.core.invoke(call.cmd, call.args)});
    } catch (error) {
      replies.push({ok: false, value: error});
    }
  }
  return replies;
};
)JS";

// An HTML page whose scripts are the reporter's report script, runCalls()
// and `script`, in that order.
inline std::string script_page(const LoopbackServer& reporter, const std::string& script, const std::string& body = "") {
    return "<!doctype html><html><head><meta charset=\"utf-8\"><title>calls</title></head><body>" + body +
           "<script>" + reporter.report_script() + run_calls_script + "</script><script>" + script +
           "</script></body></html>";
}

// A run of the client on `url`, on the machine's loopback.
inline ClientLaunch launch_on(const std::string& url) {
    ClientLaunch launch;
    launch.client_base_url = url;
    return launch;
}

// The site's version interface, offering no forced update.
inline void serve_no_update(LoopbackServer& site) {
    site.get("/api/client/version", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"success":true,"data":{"force_update":false}})", "application/json; charset=utf-8");
    });
}

// Compares each reply the page reported with its case, row by row.
inline void expect_replies(const std::vector<CallCase>& cases, const nlohmann::json& replies) {
    ASSERT_TRUE(replies.is_array()) << replies.dump();
    ASSERT_EQ(replies.size(), cases.size()) << replies.dump();
    for (size_t i = 0; i < cases.size(); ++i) {
        const nlohmann::json expected{{"ok", cases[i].ok}, {"value", cases[i].value}};
        EXPECT_EQ(replies[i], expected) << "row " << i << ": " << cases[i].cmd << " " << cases[i].args.dump();
    }
}

// The lines the client wrote to standard error that contain `text`.
inline std::vector<std::string> error_lines_with(const Process& client, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& line : client.lines())
        if (line.stream == Stream::Err && line.text.find(text) != std::string::npos) found.push_back(line.text);
    return found;
}

}  // namespace e2e

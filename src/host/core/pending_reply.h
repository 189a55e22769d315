#pragma once

#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

#include "host/core/gobject_ptr.h"

namespace host::detail {

template <>
struct RefTraits<WebKitScriptMessageReply> {
    static void ref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_ref(reply); }
    static void unref(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }
};

struct AppCore;

// The one reply owed to a page call, carried back through the isolated
// world's message reply. Usable from any thread; the WebKit objects are
// touched and released on the main thread only.
struct PendingReply : std::enable_shared_from_this<PendingReply> {
    PendingReply(std::shared_ptr<AppCore> owner, std::uint64_t call_id, GObjectPtr<WebKitScriptMessageReply> reply,
                 GObjectPtr<JSCContext> context);
    ~PendingReply();
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    void send(bool ok, nlohmann::ordered_json value);

    std::shared_ptr<AppCore> app;
    const std::uint64_t id;
    std::atomic<bool> sent{false};
    GObjectPtr<WebKitScriptMessageReply> reply;
    GObjectPtr<JSCContext> context;
};

}  // namespace host::detail

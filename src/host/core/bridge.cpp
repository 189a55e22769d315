/*
 * Receives script messages posted in the bridge world of each web view and parses them into a
 * call. It checks the run's invoke key, then the access table for the sending frame's address and
 * window label. Permitted calls go to route_command with a responder bound to the WebKit reply.
 * Malformed messages and wrong keys get no reply at all, while denied commands are rejected
 * through the responder.
 */
#include <cstdint>
#include <string>

#include "host/acl/access_control.h"
#include "host/base/log_stderr.h"
#include "host/core/app_core.h"
#include "host/core/app_origin.h"
#include "host/core/commands.h"
#include "host/core/invoke.h"
#include "host/core/pending_reply.h"
#include "host/core/scripts.h"
#include "host/core/window_core.h"

namespace host::detail {

namespace {

// One call as the page's bootstrap sends it, with the frame address that
// the isolated world adds.
struct Call {
    std::uint64_t id = 0;
    std::string command;
    std::string key;
    nlohmann::ordered_json args;
    std::string frame_url;
};

// The one reader of what a page sends.
Result<Call> read_call(JSCValue* value) {
    if (!jsc_value_is_string(value)) return make_error("the message is not a text");
    char* text = jsc_value_to_string(value);
    // With exceptions off, bad JSON yields a discarded value, which is not an object, so the check
    // below refuses it.
    const nlohmann::ordered_json message = nlohmann::ordered_json::parse(text, nullptr, false);
    g_free(text);
    if (!message.is_object() || !message.contains("call") || !message["call"].is_string() ||
        !message.contains("url") || !message["url"].is_string()) {
        return make_error("the message is malformed");
    }
    // The call itself is JSON text inside a JSON string and is parsed a second time. The outer
    // envelope carries only that text and the frame address.
    const nlohmann::ordered_json call = nlohmann::ordered_json::parse(message["call"].get<std::string>(), nullptr, false);
    // is_number_unsigned refuses negative and fractional ids.
    if (!call.is_object() || !call.contains("id") || !call["id"].is_number_unsigned() || !call.contains("cmd") ||
        !call["cmd"].is_string()) {
        return make_error("the call is malformed");
    }
    Call result;
    result.id = call["id"].get<std::uint64_t>();
    result.command = call["cmd"].get<std::string>();
    // A missing or non-string key stays empty and goes through the same comparison as any other.
    if (auto key = call.find("key"); key != call.end() && key->is_string()) result.key = key->get<std::string>();
    // Missing or non-object args become an empty object, so handlers always receive an object.
    if (auto args = call.find("args"); args != call.end() && args->is_object()) {
        result.args = *args;
    } else {
        result.args = nlohmann::ordered_json::object();
    }
    result.frame_url = message["url"].get<std::string>();
    return result;
}

// Compares in time independent of where the texts differ.
bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // OR-ing the XOR of each pair stays zero only when every byte matches, and the loop always
    // visits all bytes, with no early exit.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool is_allowed(const AppCore& app, const std::string& key, const url::Url& frame, const std::string& label) {
    const acl::AccessControlTable& table = app.context->acl;
    // Commands the table does not check are allowed outright. Checked ones need at least one entry
    // that resolves for this origin and window label.
    if (!acl::is_checked(table, key)) return true;
    const acl::CallOrigin origin{is_app_origin(frame), &frame};
    return !acl::resolve_access(table, key, origin, label, label).empty();
}

gboolean on_message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    // Copies the shared pointer out of the signal's user data, so the window core stays alive for
    // the whole handler.
    const std::shared_ptr<WindowCore> core = *static_cast<std::shared_ptr<WindowCore>*>(data);
    auto call = read_call(value);
    if (!call) {
        log_stderr("[kiru] invoke refused: " + call.error().message + "\n");
        // FALSE tells WebKit the message was not handled, and no reply is sent.
        return FALSE;
    }
    // No reply at all: a caller without the key learns nothing.
    if (!same_key(call->key, core->app->invoke_key)) {
        log_stderr("[kiru] invoke refused: the request does not carry the run's invoke key\n");
        return FALSE;
    }
    // The reply and the JavaScript context are retained, so that PendingReply can still answer
    // after this handler returns.
    auto pending = std::make_shared<PendingReply>(core->app, call->id, GObjectPtr<WebKitScriptMessageReply>::retain(reply),
                                                  GObjectPtr<JSCContext>::retain(jsc_value_get_context(value)));
    Invoke invoke{call->command, std::move(call->args), WebviewWindow(core), App(core->app), Responder(pending)};
    auto frame = url::parse(call->frame_url);
    // A frame address that does not parse is treated as a denial and gets the same rejection.
    if (!frame || !is_allowed(*core->app, call->command, *frame, core->label)) {
        invoke.responder.reject("Command " + call->command + " not allowed by ACL");
        // TRUE, because the responder has already answered the message.
        return TRUE;
    }
    route_command(invoke);
    return TRUE;
}

}  // namespace

void attach_bridge(const std::shared_ptr<WindowCore>& core) {
    WebKitUserContentManager* manager = core->content_manager.get();
    // Registered in bridge_world, so only scripts in that world can post to it. The detailed
    // signal name ties the callback to this one handler name.
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, bridge_handler, bridge_world);
    const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
    // The window core is passed as the callback's user data, and the connection is kept in the
    // core's list of connections.
    core->connections.push_back(connect_signal(manager, signal.c_str(), G_CALLBACK(on_message_cb), core));
}

}  // namespace host::detail

/*
 * Holds the reply owed to one page call and sends it at most once, posting the JSON envelope to
 * the main thread, where the WebKit objects are used and released.
 */
#include "host/core/pending_reply.h"

#include <utility>

#include "host/core/app_core.h"
#include "host/core/page_quote.h"

namespace host::detail {

PendingReply::PendingReply(std::shared_ptr<AppCore> owner, std::uint64_t call_id,
                           GObjectPtr<WebKitScriptMessageReply> message_reply, GObjectPtr<JSCContext> js_context)
    : app(std::move(owner)), id(call_id), reply(std::move(message_reply)), context(std::move(js_context)) {}

PendingReply::~PendingReply() {
    // On the main thread the members are released normally as the destructor ends.
    if (app->main.is_current()) return;
    // Released on the main thread; once the loop has gone they are left to
    // the end of the process.
    auto* leftovers = new std::pair(std::move(reply), std::move(context));
    (void)app->main.post([leftovers] { delete leftovers; });
}

void PendingReply::send(bool ok, nlohmann::ordered_json value) {
    // The atomic exchange turns a second send, from any thread, into a no-op.
    if (sent.exchange(true)) return;
    std::string text = json_text({{"id", id}, {"ok", ok}, {"value", std::move(value)}});
    (void)app->main.post([self = shared_from_this(), text = std::move(text)] {
        JSCValue* reply_value = jsc_value_new_string(self->context.get(), text.c_str());
        webkit_script_message_reply_return_value(self->reply.get(), reply_value);
        g_object_unref(reply_value);
    });
}

}  // namespace host::detail

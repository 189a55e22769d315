#include <memory>
#include <utility>

#include "host/core/scripts.h"
#include "host/core/window_core.h"

namespace host::detail {

namespace {

// Settles once the document has its root element. A document commits with
// its first bytes, which may hold no element yet; scripts that add to the
// document need one. It runs in the framework's world, out of the page's reach.
constexpr const char* root_element_wait = R"JS(
return new Promise(function (resolve) {
  if (document.documentElement) return resolve();
  new MutationObserver(function (records, observer) {
    if (!document.documentElement) return;
    observer.disconnect();
    resolve();
  }).observe(document, {childList: true});
});
)JS";

void run_queued_scripts(WindowCore& core) {
    core.document = DocumentState::Ready;
    for (const std::string& script : std::exchange(core.queued_scripts, {})) evaluate_in_page(core.webview, script);
}

void on_root_element_cb(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<std::weak_ptr<WindowCore>> weak(static_cast<std::weak_ptr<WindowCore>*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result,
                                                                                &error)) {
        g_object_unref(value);
    }
    // Cancelled: another load has begun. Any other failure still leaves a
    // committed document, the best place there is for the scripts.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_clear_error(&error);
    const std::shared_ptr<WindowCore> core = weak->lock();
    if (cancelled || !core || core->webview == nullptr || core->document != DocumentState::Committed) return;
    run_queued_scripts(*core);
}

void cancel_root_wait(WindowCore& core) {
    if (core.root_wait) g_cancellable_cancel(core.root_wait.get());
    core.root_wait = {};
}

void wait_for_root_element(WindowCore& core) {
    cancel_root_wait(core);
    core.root_wait = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    std::shared_ptr<WindowCore> self = window_of(core.webview);
    webkit_web_view_call_async_javascript_function(core.webview, root_element_wait, -1, nullptr, bridge_world,
                                                   nullptr, core.root_wait.get(), on_root_element_cb,
                                                   new std::weak_ptr<WindowCore>(self));
}

}  // namespace

void evaluate_in_page(WebKitWebView* webview, const std::string& script) {
    webkit_web_view_evaluate_javascript(webview, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void run_page_script(WindowCore& core, std::string script) {
    if (core.document == DocumentState::Ready) {
        evaluate_in_page(core.webview, script);
    } else {
        core.queued_scripts.push_back(std::move(script));
    }
}

void track_document(WindowCore& core, WebKitLoadEvent event) {
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            // Evaluated now, a script would land in the document that this load replaces.
            core.document = DocumentState::Loading;
            cancel_root_wait(core);
            break;
        case WEBKIT_LOAD_COMMITTED:
            core.document = DocumentState::Committed;
            wait_for_root_element(core);
            break;
        case WEBKIT_LOAD_FINISHED:
            // The parser is done with a committed document; a load that never
            // committed (it failed, was stopped or became a download) leaves
            // the document shown before it.
            run_queued_scripts(core);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            break;
    }
}

}  // namespace host::detail

/*
 * Routes page commands by name to the shell and update functions, and turns each Result into an
 * answer on the call's responder.
 */
#include "shell/command_dispatcher.h"

#include <string_view>

#include "shell/open_external_url.h"
#include "shell/print_page.h"
#include "update/update_commands.h"

namespace kiru {
namespace {

// An error rejects with its message; a void success resolves with null, and any other success
// resolves with the value.
template <class T>
void answer(host::Invoke& call, const host::Result<T>& result) {
    if (!result) {
        call.responder.reject(result.error().message);
    } else if constexpr (std::is_void_v<T>) {
        call.responder.resolve(nullptr);
    } else {
        call.responder.resolve(result.value());
    }
}

}  // namespace

bool invoke_handler(host::Invoke& call) {
    const std::string_view name = call.command;
    if (name == "print_page") {
        answer(call, print_page(call.app));
    } else if (name == "open_external_url") {
        // A missing or mistyped argument rejects the call without running the command.
        auto url = call.arg<std::string>("url");
        if (!url) {
            answer(call, host::Result<void>(url.error()));
        } else {
            answer(call, open_external_url(call.app, url.value()));
        }
    } else if (name == "get_update_info") {
        answer(call, get_update_info(call.app));
    } else if (name == "resize_update_window") {
        auto with_progress = call.arg<bool>("withProgress");
        if (!with_progress) {
            answer(call, host::Result<void>(with_progress.error()));
        } else {
            answer(call, resize_update_window(call.app, with_progress.value()));
        }
    } else if (name == "start_update_download") {
        answer(call, start_update_download(call.app));
    } else {
        // Unknown names leave the responder untouched so the framework can answer; every known
        // name returns true.
        return false;
    }
    return true;
}

}  // namespace kiru

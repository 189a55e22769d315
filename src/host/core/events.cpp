/*
 * Carries app events to pages and to native listeners. emit_app_event posts to the main thread.
 * From there it delivers to the page of every open window that has a listener for the name, then
 * to every native listener with that name. Pages add and remove listeners per window through the
 * event commands "listen" and "unlisten". Native code registers through listen_app_event and gets
 * back a numbered id. "emit_to" delivers to a single window's page only and skips native
 * listeners.
 */
#include <algorithm>

#include "host/core/app.h"
#include "host/core/app_core.h"
#include "host/core/commands.h"
#include "host/base/json_quote.h"
#include "host/core/page_quote.h"
#include "host/core/window_core.h"

namespace host {

namespace {

using detail::AppCore;
using detail::WindowCore;

// Takes a snapshot under the lock, so delivery runs without windows_mutex held.
std::vector<std::shared_ptr<WindowCore>> open_windows(AppCore& app) {
    std::lock_guard lock(app.windows_mutex);
    std::vector<std::shared_ptr<WindowCore>> windows;
    for (const auto& [label, window] : app.windows) windows.push_back(window);
    return windows;
}

// Main thread only.
void deliver_to_page(WindowCore& window, std::string_view event, const nlohmann::ordered_json& payload) {
    if (window.webview == nullptr || !window.page_listeners.contains(event)) return;
    detail::evaluate_in_page(window.webview, detail::event_dispatch_script(event, payload));
}

void deliver_to_native(AppCore& app, std::string_view event, const nlohmann::ordered_json& payload) {
    // Callbacks are copied under the lock and called after it is released, so a callback may
    // itself listen or unlisten without deadlocking.
    std::vector<AppEventListener> callbacks;
    {
        std::lock_guard lock(app.listeners_mutex);
        for (const auto& [id, listener] : app.native_listeners) {
            if (listener.event == event) callbacks.push_back(listener.callback);
        }
    }
    for (const auto& callback : callbacks) callback(payload);
}

// The same rule as the page API's: names that need no escaping anywhere.
bool is_valid_event_name(std::string_view name) {
    // Example: "my-app:ready" and "ns/evt_1" pass; "a b", "a.b" and the empty name fail.
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

constexpr const char* invalid_event_name =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

Result<std::string> event_name_arg(const Invoke& invoke) {
    auto name = invoke.arg<std::string>("event");
    // A missing or non-string "event" keeps the error from arg(); only a present string is checked
    // against the naming rule.
    if (name && !is_valid_event_name(*name)) return make_error(invalid_event_name);
    return name;
}

std::optional<std::string> target_label(const nlohmann::ordered_json& target) {
    // A target may be a bare label such as "main" or an object such as {"label": "main"}; anything
    // else gives nullopt.
    if (target.is_string()) return target.get<std::string>();
    if (target.is_object() && target.contains("label") && target["label"].is_string()) {
        return target["label"].get<std::string>();
    }
    return std::nullopt;
}

}  // namespace

Result<void> App::emit_app_event(std::string_view name, const nlohmann::ordered_json& payload) const {
    // Posted because deliver_to_page must run on the main thread. The name is copied into a string
    // because the caller's view may not outlive the post. The result only says whether posting
    // worked.
    return core_->main.post([core = core_, name = std::string(name), payload] {
        for (const auto& window : open_windows(*core)) deliver_to_page(*window, name, payload);
        deliver_to_native(*core, name, payload);
    });
}

std::uint64_t App::listen_app_event(std::string name, AppEventListener listener) const {
    std::lock_guard lock(core_->listeners_mutex);
    // Ids come from a counter that only increases, so ids are not reused while the counter holds.
    const std::uint64_t id = core_->next_listener_id++;
    core_->native_listeners.emplace(id, detail::NativeListener{std::move(name), std::move(listener)});
    return id;
}

void App::unlisten_app_event(std::uint64_t id) const {
    std::lock_guard lock(core_->listeners_mutex);
    core_->native_listeners.erase(id);
}

namespace detail {

std::string event_dispatch_script(std::string_view event, const nlohmann::ordered_json& payload) {
    // The payload is serialized to text and then quoted again, so the page receives a JSON string
    // to parse. The guard makes the script do nothing on a page without the internals object.
    return "window.__HOST_INTERNALS__ && window.__HOST_INTERNALS__.deliver(" + json_quote(event) + ", " +
           json_quote(json_text(payload)) + ");";
}

bool handle_event_command(Invoke& invoke) {
    WindowCore& window = *invoke.window.core();
    const std::string& command = invoke.command;
    // Returning false for other names lets route_command reject them as not found.
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
    auto event = event_name_arg(invoke);
    if (!event) {
        invoke.responder.reject(event.error().message);
        return true;
    }
    // A call with no payload carries null.
    const nlohmann::ordered_json payload = invoke.args.value("payload", nlohmann::ordered_json());
    if (command == "listen") {
        auto handler = invoke.arg<std::uint64_t>("handler");
        if (!handler) {
            invoke.responder.reject(handler.error().message);
            return true;
        }
        // Listeners form a set of handler ids per event name in this window, so repeating a listen
        // with the same id adds nothing.
        window.page_listeners[*event].insert(*handler);
        invoke.responder.resolve(*handler);
    } else if (command == "unlisten") {
        auto id = invoke.arg<std::uint64_t>("eventId");
        if (!id) {
            invoke.responder.reject(id.error().message);
            return true;
        }
        if (auto found = window.page_listeners.find(*event); found != window.page_listeners.end()) {
            found->second.erase(*id);
            // Dropping empty sets keeps deliver_to_page's contains() check false once no listener
            // is left.
            if (found->second.empty()) window.page_listeners.erase(found);
        }
        invoke.responder.resolve(nullptr);
    } else if (command == "emit") {
        (void)invoke.app.emit_app_event(*event, payload);
        invoke.responder.resolve(nullptr);
    } else {
        auto target = invoke.arg<nlohmann::ordered_json>("target");
        if (!target) {
            invoke.responder.reject(target.error().message);
            return true;
        }
        const auto label = target_label(*target);
        if (!label) {
            invoke.responder.reject(invalid_arg_error(command, "target", *target, "a webview label").message);
            return true;
        }
        // An unknown label still resolves, with nothing delivered.
        if (auto found = invoke.app.find_webview_window(*label)) deliver_to_page(*found->core(), *event, payload);
        invoke.responder.resolve(nullptr);
    }
    return true;
}

}  // namespace detail
}  // namespace host

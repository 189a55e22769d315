#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/base/fatal.h"
#include "host/base/result.h"
#include "host/core/state_store.h"
#include "host/core/window.h"

namespace host {

struct AppContext;

namespace detail {
struct AppCore;
}

using AppEventListener = std::function<void(const nlohmann::ordered_json& payload)>;

// The running application: a cheap, reference-counted handle that may be
// copied to any thread.
class App {
public:
    explicit App(std::shared_ptr<detail::AppCore> core);

    // A second registration of one type is fatal.
    template <class T>
    void register_managed_state(std::shared_ptr<T> value) const {
        state_store().insert(std::move(value));
    }

    // Registered state by type; a type never registered is fatal.
    template <class T>
    [[nodiscard]] T& lookup_managed_state() const {
        return state_store().get<T>();
    }

    // Runs at once on the main thread, otherwise queued in posting order.
    // Fails only when the loop has gone.
    Result<void> post_main_thread_task(std::function<void()> task) const;

    // Always posted to the loop, which then ends with `code`.
    Result<void> request_app_exit(int code) const;

    // What the loop's own end does, for a caller that ends the process
    // itself because the exit request could not be delivered.
    void cleanup_before_exit() const;

    // Flushes the standard streams and ends the process without running
    // static destructors.
    [[noreturn]] static void exit_process(int code);

    [[nodiscard]] std::optional<WebviewWindow> find_webview_window(std::string_view label) const;

    // Main thread only: windows belong to it.
    Result<WebviewWindow> build_webview_window(WindowSettings settings) const;

    // To every web view whose page listens for `name`, and to every native
    // listener; the payload goes into pages JSON-quoted.
    Result<void> emit_app_event(std::string_view name, const nlohmann::ordered_json& payload) const;
    std::uint64_t listen_app_event(std::string name, AppEventListener listener) const;
    void unlisten_app_event(std::uint64_t id) const;

    // $XDG_DATA_HOME, else $HOME/.local/share, joined with the identifier.
    Result<std::filesystem::path> app_data_dir() const;

    // The context handed to AppBuilder::run; fatal before that.
    [[nodiscard]] const AppContext& context() const;

    [[nodiscard]] const std::shared_ptr<detail::AppCore>& core() const { return core_; }

private:
    [[nodiscard]] StateStore& state_store() const;

    std::shared_ptr<detail::AppCore> core_;
};

}  // namespace host

#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "host/base/guarded.h"
#include "host/core/app_core.h"
#include "host/core/builder.h"
#include "host/core/context.h"
#include "host/core/window_core.h"
#include "shell/app_state.h"

// An application without a display: its own AppState, a context with only
// an identifier, and windows that are registered by label but have no
// native window, so that every operation on them is a no-op that succeeds
// while the loop lives.
class TestApp {
public:
    TestApp() {
        builder_.manage(state_);
        auto context = std::make_unique<host::AppContext>();
        context->config.identifier = "com.kiru.test";
        builder_.app().core()->context = std::move(context);
    }

    [[nodiscard]] const host::App& app() const { return builder_.app(); }
    [[nodiscard]] kiru::AppState& state() const { return *state_; }

    host::WebviewWindow add_window(const std::string& label) const {
        auto core = std::make_shared<host::detail::WindowCore>(app().core(), label);
        std::lock_guard lock(app().core()->windows_mutex);
        app().core()->windows.emplace(label, core);
        return host::WebviewWindow(core);
    }

    // As after the loop's end: from then on every post fails.
    void end_loop() const { app().core()->main.shut_down(); }

private:
    host::AppBuilder builder_;
    std::shared_ptr<kiru::AppState> state_ = std::make_shared<kiru::AppState>();
};

// Puts a lock into its failed state the way it happens in use: a holder
// stops abnormally while holding it.
template <class T>
void fail_lock(host::Guarded<T>& guarded) {
    try {
        auto guard = guarded.lock();
        throw std::runtime_error("holder stops abnormally");
    } catch (const std::runtime_error&) {
    }
}

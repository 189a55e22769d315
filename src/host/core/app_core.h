#pragma once

// The shared state behind every App handle. Internal to the framework.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "host/core/builder.h"
#include "host/core/context.h"
#include "host/core/main_thread.h"
#include "host/core/plugin.h"
#include "host/core/state_store.h"

namespace host::detail {

struct WindowCore;

struct NativeListener {
    std::string event;
    AppEventListener callback;
};

struct AppCore {
    MainThread main;
    StateStore state;
    const std::string invoke_key;

    // Filled by the builder before the loop runs, read-only afterwards.
    std::vector<Plugin> plugins;
    SetupHook setup;
    InvokeHandler invoke_handler;
    std::unique_ptr<const AppContext> context;

    std::mutex windows_mutex;
    std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows;

    std::mutex listeners_mutex;
    std::map<std::uint64_t, NativeListener> native_listeners;
    std::uint64_t next_listener_id = 1;

    explicit AppCore(std::string key) : invoke_key(std::move(key)) {}
};

}  // namespace host::detail

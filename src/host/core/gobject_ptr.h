#pragma once

#include <glib-object.h>

#include <functional>
#include <memory>
#include <utility>

namespace host::detail {

// How a reference-counted type is referenced; GObjects by default, boxed
// types such as WebKitScriptMessageReply specialise it.
template <class T>
struct RefTraits {
    static void ref(T* object) { g_object_ref(object); }
    static void unref(T* object) { g_object_unref(object); }
};

// Holds one reference to a GObject (or another type with RefTraits).
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    // Takes over a reference the caller owns (a "transfer full" result).
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    // Adds a reference of its own.
    static GObjectPtr retain(T* object) {
        if (object != nullptr) RefTraits<T>::ref(object);
        return GObjectPtr(object);
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_ != nullptr) RefTraits<T>::ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_ != nullptr) RefTraits<T>::unref(object_);
    }

    [[nodiscard]] T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// A signal handler whose closure owns its callable; disconnected when the
// holder dies, so it never outlives what it refers to.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::exchange(other.instance_, nullptr)), id_(std::exchange(other.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        disconnect();
        instance_ = std::exchange(other.instance_, nullptr);
        id_ = std::exchange(other.id_, 0);
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (instance_ != nullptr && id_ != 0 && g_signal_handler_is_connected(instance_, id_)) {
            g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

private:
    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

// Connects `handler` (a plain function taking the signal's arguments and a
// final `F*`) with `callable` as its data, freed by the destroy-notify.
template <class F>
SignalConnection connect_signal(gpointer instance, const char* signal, GCallback handler, F callable) {
    auto* data = new F(std::move(callable));
    const gulong id = g_signal_connect_data(
        instance, signal, handler, data, [](gpointer d, GClosure*) { delete static_cast<F*>(d); },
        GConnectFlags{});
    return SignalConnection(instance, id);
}

}  // namespace host::detail

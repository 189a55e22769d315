#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "host/base/result.h"
#include "host/core/app.h"
#include "host/core/window.h"

namespace host {

namespace detail {
struct PendingReply;
}

// Carries exactly one reply to the calling page; copies share it, so a
// handler may answer later and from another thread. Replies after the first
// are ignored.
class Responder {
public:
    explicit Responder(std::shared_ptr<detail::PendingReply> pending);

    void resolve(nlohmann::ordered_json value) const;
    void reject(nlohmann::ordered_json value) const;

private:
    std::shared_ptr<detail::PendingReply> pending_;
};

// One command call from a page, after the key and access checks. For a
// service's handler, `command` is the part of the key after "|".
struct Invoke {
    std::string command;
    nlohmann::ordered_json args;  // an object
    WebviewWindow window;
    App app;
    Responder responder;

    // A required argument of type T (std::string, bool, std::int64_t,
    // std::uint64_t, double or nlohmann::ordered_json), with the framework's texts
    // for a missing key and a value of the wrong type.
    template <class T>
    [[nodiscard]] Result<T> arg(std::string_view key) const;
};

namespace detail {

// serde-style texts: "integer `5`", "a string".
[[nodiscard]] std::string describe_unexpected(const nlohmann::ordered_json& value);
[[nodiscard]] Error missing_key_error(std::string_view command, std::string_view key);
[[nodiscard]] Error invalid_arg_error(std::string_view command, std::string_view key,
                                      const nlohmann::ordered_json& value, std::string_view expected);

template <class T>
struct ArgReader;

template <>
struct ArgReader<std::string> {
    static constexpr std::string_view expected = "a string";
    static bool fits(const nlohmann::ordered_json& v) { return v.is_string(); }
};
template <>
struct ArgReader<bool> {
    static constexpr std::string_view expected = "a boolean";
    static bool fits(const nlohmann::ordered_json& v) { return v.is_boolean(); }
};
template <>
struct ArgReader<std::int64_t> {
    static constexpr std::string_view expected = "i64";
    static bool fits(const nlohmann::ordered_json& v) {
        return v.is_number_integer() && (v.is_number_unsigned() ? v.get<std::uint64_t>() <= INT64_MAX : true);
    }
};
template <>
struct ArgReader<std::uint64_t> {
    static constexpr std::string_view expected = "u64";
    static bool fits(const nlohmann::ordered_json& v) { return v.is_number_unsigned(); }
};
template <>
struct ArgReader<double> {
    static constexpr std::string_view expected = "f64";
    static bool fits(const nlohmann::ordered_json& v) { return v.is_number(); }
};
template <>
struct ArgReader<nlohmann::ordered_json> {
    static constexpr std::string_view expected = "any value";
    static bool fits(const nlohmann::ordered_json&) { return true; }
};

}  // namespace detail

template <class T>
Result<T> Invoke::arg(std::string_view key) const {
    const auto found = args.is_object() ? args.find(key) : args.end();
    if (found == args.end()) return detail::missing_key_error(command, key);
    if (!detail::ArgReader<T>::fits(*found)) {
        return detail::invalid_arg_error(command, key, *found, detail::ArgReader<T>::expected);
    }
    return found->template get<T>();
}

}  // namespace host

#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace host {

// Values managed by type, each registered once for the life of the process.
class StateStore {
public:
    template <class T>
    void insert(std::shared_ptr<T> value) {
        insert_erased(typeid(T), std::shared_ptr<void>(std::move(value)));
    }

    // The reference stays valid for the life of the store.
    template <class T>
    [[nodiscard]] T& get() const {
        return *static_cast<T*>(get_erased(typeid(T)));
    }

private:
    void insert_erased(const std::type_info& type, std::shared_ptr<void> value);
    [[nodiscard]] void* get_erased(const std::type_info& type) const;

    mutable std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> values_;
};

// The qualified C++ name of a type, as the fatal messages show it.
[[nodiscard]] std::string type_name(const std::type_info& type);

}  // namespace host

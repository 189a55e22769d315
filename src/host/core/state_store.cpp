/*
 * Backs the type-keyed StateStore. Values are stored type-erased in a map guarded by a mutex. Both
 * a second insert for the same type and a lookup of an unregistered type end in fatal(), which
 * names the demangled type.
 */
#include "host/core/state_store.h"

#include <cxxabi.h>

#include <cstdlib>

#include "host/base/fatal.h"

namespace host {

std::string type_name(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    // Falls back to the mangled name when demangling fails.
    if (status != 0 || demangled == nullptr) return type.name();
    std::string name(demangled);
    std::free(demangled);
    return name;
}

void StateStore::insert_erased(const std::type_info& type, std::shared_ptr<void> value) {
    bool inserted = false;
    {
        std::lock_guard lock(mutex_);
        // emplace does not overwrite, so the first value for a type stays in the map.
        inserted = values_.emplace(std::type_index(type), std::move(value)).second;
    }
    if (!inserted) fatal("state for type '" + type_name(type) + "' is already being managed");
}

void* StateStore::get_erased(const std::type_info& type) const {
    void* found = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (auto it = values_.find(std::type_index(type)); it != values_.end()) found = it->second.get();
    }
    if (found == nullptr) fatal("state() called before manage() for " + type_name(type));
    return found;
}

}  // namespace host

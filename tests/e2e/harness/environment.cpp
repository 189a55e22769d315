/*
 * Keeps a process environment as a name-to-value table. set, unset and merge each return the same
 * object, so calls can be chained, and entries renders the table as NAME=value strings for a
 * spawn.
 */
#include "environment.h"

#include <cstdlib>

namespace e2e {

// Only PATH and LANG are included, and nothing else is taken from the test's own environment; PATH
// falls back to the standard directories when the test has none.
Environment Environment::minimal() {
    Environment env;
    const char* path = std::getenv("PATH");
    env.set("PATH", path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    env.set("LANG", "C.UTF-8");
    return env;
}

Environment& Environment::set(const std::string& name, const std::string& value) {
    vars_[name] = value;
    return *this;
}

Environment& Environment::unset(const std::string& name) {
    vars_.erase(name);
    return *this;
}

Environment& Environment::merge(const Environment& other) {
    // When both have a name, the value from other replaces this one's.
    for (const auto& [name, value] : other.vars_) vars_[name] = value;
    return *this;
}

std::vector<std::string> Environment::entries() const {
    std::vector<std::string> out;
    out.reserve(vars_.size());
    for (const auto& [name, value] : vars_) out.push_back(name + "=" + value);
    return out;
}

}  // namespace e2e

#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

// The environment handed to a child. Children start from a small fixed set so
// that nothing from the developer's session (DISPLAY, D-Bus, HOME) leaks in.
class Environment {
public:
    static Environment minimal();

    Environment& set(const std::string& name, const std::string& value);
    Environment& unset(const std::string& name);
    // Adds every variable of `other`, replacing those of the same name.
    Environment& merge(const Environment& other);

    [[nodiscard]] const std::map<std::string, std::string>& variables() const { return vars_; }
    // "NAME=value" entries, as execve wants them.
    [[nodiscard]] std::vector<std::string> entries() const;

private:
    std::map<std::string, std::string> vars_;
};

}  // namespace e2e

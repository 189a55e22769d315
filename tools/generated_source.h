#pragma once

// What the build tools that turn files into C++ sources share.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace tools {

// "a::b::f" as the namespace "a::b" and the name "f"; a bare name has no namespace.
struct QualifiedName {
    std::string name_space;
    std::string name;
};

inline QualifiedName split_qualified_name(const std::string& qualified) {
    const auto split = qualified.rfind("::");
    if (split == std::string::npos) return {"", qualified};
    return {qualified.substr(0, split), qualified.substr(split + 2)};
}

// The body of a byte-array initialiser, 16 bytes a line.
inline void write_bytes(std::ostream& out, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
    }
}

}  // namespace tools

#pragma once

// The application's identity, compiled in.
namespace kiru {

inline constexpr const char* kProductName = "Kiru工具";
inline constexpr const char* kIdentifier = "com.kiru.client";

}  // namespace kiru

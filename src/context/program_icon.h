#pragma once

#include <cstdint>

#include "host/icon/icon_group.h"

namespace kiru {

// The group of the program's main icon.
inline constexpr std::uint16_t kMainIconGroup = 32512;

// The program's icon resources: the images of icons/icon.ico as the build
// compiled them in, under kMainIconGroup. Defined by a source that the build
// generates.
[[nodiscard]] host::icon::IconResources icon_resources();

}  // namespace kiru

#pragma once

// Path segment and Windows drive letter tests (URL Standard, "URL
// representation" and "URL miscellaneous").

#include <string_view>

namespace host::url {

[[nodiscard]] bool is_single_dot_segment(std::string_view segment);
[[nodiscard]] bool is_double_dot_segment(std::string_view segment);

[[nodiscard]] bool is_windows_drive_letter(std::string_view s);
[[nodiscard]] bool is_normalized_windows_drive_letter(std::string_view s);
[[nodiscard]] bool starts_with_windows_drive_letter(std::string_view s);

}  // namespace host::url

#pragma once

// The text of a failed system call: what failed, and the system's words for why.

#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace ombrelith::helper {

inline std::string failure(std::string_view what, int code) { return fmt::format("{}: {}", what, std::strerror(code)); }

}  // namespace ombrelith::helper

#pragma once

// Percent escapes ("%2F") as URLs and mount sources carry them.

#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::core {

// The text with every "%XY" turned into its byte; nothing when a "%" is not
// followed by two hexadecimal digits. The bytes are not checked as UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace ombrelith::core

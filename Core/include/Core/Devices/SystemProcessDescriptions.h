#pragma once

// A short plain-language line for the well-known system processes that users
// meet by their bare names in the app list and in report explanations.

#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::core {

struct SystemProcesses {
  SystemProcesses() = delete;

  // The localized description of a process name, or nothing for a name that
  // is not one of the known ones. Names compare exactly, case-sensitive; a few
  // families of workers ("mediaanalysisd.<n>", "spotlightknowledged-<n>",
  // "com.apple.WebKit.WebContent.<n>") share their base name's description.
  static std::optional<std::string> describe(std::string_view name);
};

}  // namespace ombrelith::core

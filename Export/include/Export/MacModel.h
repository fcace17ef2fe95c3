#pragma once

// The computer's two short names for reports, share images and comparisons:
// its marketing name ("MacBook Pro", "ThinkPad X1 Carbon Gen 11") and its
// processor ("Intel(R) Core(TM) i7-1185G7 @ 3.00GHz"). Nothing is kept: each
// read asks the system again. When the system says nothing usable the names
// are "Computer" and "Unknown processor", with one log line per such read.
// Callable from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "Platform/SystemRoots.h"

namespace ombrelith::exporting {

struct MacModel {
  MacModel() = delete;

  static constexpr std::string_view fallbackName = "Computer";
  static constexpr std::string_view fallbackChip = "Unknown processor";

  // Never empty.
  static std::string marketingName(const platform::SystemRoots& roots = {});
  // Never empty.
  static std::string chipName(const platform::SystemRoots& roots = {});

  // The marketing name of a model identifier's family ("MacBookPro18,3"
  // gives "MacBook Pro"), from the fixed family table; none for a family the
  // table lacks ("Mac14,2").
  static std::optional<std::string> familyName(std::string_view identifier);
  // A product name cut before its first "(" and trimmed; none when nothing
  // is left or it is a vendor's placeholder ("To Be Filled By O.E.M.").
  static std::optional<std::string> productName(std::string_view text);
};

}  // namespace ombrelith::exporting

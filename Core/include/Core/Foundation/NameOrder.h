#pragma once

// The Finder-like order of names shown to the user: the current locale's
// collation with digits compared by numeric value, so "App 2" comes before
// "App 10". Safe to call from any thread.

#include <string_view>

namespace ombrelith::core {

// Negative when a sorts before b, zero when the two collate the same,
// positive when a sorts after b. Invalid UTF-8 sorts as U+FFFD.
int compareNames(std::string_view a, std::string_view b);

inline bool nameLess(std::string_view a, std::string_view b) { return compareNames(a, b) < 0; }

// The same order with letter case ignored: "Web" and "web" collate the same
// (and so keep their order in a stable sort).
int compareNamesIgnoringCase(std::string_view a, std::string_view b);

inline bool nameLessIgnoringCase(std::string_view a, std::string_view b) {
  return compareNamesIgnoringCase(a, b) < 0;
}

}  // namespace ombrelith::core

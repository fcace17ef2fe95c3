#pragma once

// The module's localized texts. Spoken summaries are worded in the caller's
// locale, so the catalog is kept per locale: each is loaded on first use and
// kept for the rest of the run.

#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/PluralText.h"

namespace ombrelith::readouts {

// The catalog for a locale; an empty locale means the current one.
const core::StringsCatalog& readoutsStrings(std::string_view locale = {});

// A text of the module's catalog in a locale, with its values filled in.
template <class... Args>
std::string readoutsText(std::string_view locale, std::string_view key, Args&&... args) {
  return core::localizedIn(readoutsStrings(locale), key, std::forward<Args>(args)...);
}

// A text that names a count, in the form the locale's plural rules choose.
template <class... Args>
std::string readoutsPlural(std::string_view locale, std::string_view one, std::string_view other, std::int64_t count,
                           Args&&... args) {
  return core::localizedPluralIn(readoutsStrings(locale), one, other, count, std::forward<Args>(args)...);
}

}  // namespace ombrelith::readouts

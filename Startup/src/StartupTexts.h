#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/PluralText.h"

namespace ombrelith::startup {

// Every user-visible text of the startup module comes from its own catalog.
// Values from outside (program names, file names) fill typed placeholders and
// are never read as a format.
inline const core::StringsCatalog& startupStrings() { return core::StringsCatalog::forModule("Startup"); }

template <class... Args>
std::string startupText(std::string_view key, Args&&... args) {
  return core::localizedIn(startupStrings(), key, std::forward<Args>(args)...);
}

// A text that names a count, in the form the catalog's plural rules choose.
template <class... Args>
std::string startupPlural(std::string_view one, std::string_view other, std::int64_t count, Args&&... args) {
  return core::localizedPluralIn(startupStrings(), one, other, count, std::forward<Args>(args)...);
}

}  // namespace ombrelith::startup

#pragma once

// The interface library's own string catalog.

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/PluralText.h"

namespace ombrelith::ui {

inline const core::StringsCatalog& uiStrings() { return core::StringsCatalog::forModule("UI"); }

template <class... Args>
std::string uiText(std::string_view key, Args&&... args) {
  return core::localizedIn(uiStrings(), key, std::forward<Args>(args)...);
}

// A text that names a count, in the form the catalog's plural rules choose
// (see PluralText.h): the English form for one, then the other form (the key).
template <class... Args>
std::string uiPlural(std::string_view one, std::string_view other, std::int64_t count, Args&&... args) {
  return core::localizedPluralIn(uiStrings(), one, other, count, std::forward<Args>(args)...);
}

}  // namespace ombrelith::ui

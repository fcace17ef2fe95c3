#pragma once

// The interface library's own string catalog.

#include "Core/Foundation/Localized.h"

namespace ombrelith::ui {

inline const core::StringsCatalog& uiStrings() { return core::StringsCatalog::forModule("UI"); }

template <class... Args>
std::string uiText(std::string_view key, Args&&... args) {
  return core::localizedIn(uiStrings(), key, std::forward<Args>(args)...);
}

}  // namespace ombrelith::ui

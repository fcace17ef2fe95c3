#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"

namespace ombrelith::exporting {

// Every user-visible text of the export module (share card names) comes from
// its own catalog, with the English text as the key.
inline const core::StringsCatalog& exportStrings() { return core::StringsCatalog::forModule("Export"); }

template <class... Args>
std::string exportText(std::string_view key, Args&&... args) {
  return core::localizedIn(exportStrings(), key, std::forward<Args>(args)...);
}

}  // namespace ombrelith::exporting

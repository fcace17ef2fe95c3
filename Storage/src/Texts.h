#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"

namespace ombrelith::storage {

// Every user-visible text of the storage module comes from its own catalog.
inline const core::StringsCatalog& storageStrings() { return core::StringsCatalog::forModule("Storage"); }

template <class... Args>
std::string text(std::string_view key, Args&&... args) {
  return core::localizedIn(storageStrings(), key, std::forward<Args>(args)...);
}

}  // namespace ombrelith::storage

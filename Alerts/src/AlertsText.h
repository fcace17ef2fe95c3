#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"

namespace ombrelith::alerts {

// Every user-visible text of the alert module (alerts, digests, notification
// buttons) comes from its own catalog, with the English text as the key.
inline const core::StringsCatalog& alertsStrings() { return core::StringsCatalog::forModule("Alerts"); }

template <class... Args>
std::string alertsText(std::string_view key, Args&&... args) {
  return core::localizedIn(alertsStrings(), key, std::forward<Args>(args)...);
}

}  // namespace ombrelith::alerts

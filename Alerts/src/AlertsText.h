#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/PluralText.h"

namespace ombrelith::alerts {

// Every user-visible text of the alert module (alerts, digests, notification
// buttons) comes from its own catalog, with the English text as the key.
inline const core::StringsCatalog& alertsStrings() { return core::StringsCatalog::forModule("Alerts"); }

template <class... Args>
std::string alertsText(std::string_view key, Args&&... args) {
  return core::localizedIn(alertsStrings(), key, std::forward<Args>(args)...);
}

// A text that names a count, in the form the catalog's plural rules choose.
template <class... Args>
std::string alertsPlural(std::string_view one, std::string_view other, std::int64_t count, Args&&... args) {
  return core::localizedPluralIn(alertsStrings(), one, other, count, std::forward<Args>(args)...);
}

}  // namespace ombrelith::alerts

#pragma once

// Texts that name a count ("1 app", "2 apps"). English has two forms, written
// in the code: the one for a single thing and the other form, which is also
// the catalog key. A catalog may map the key to an object of the forms its
// language needs, keyed by the plural categories of the Unicode plural rules
// ("zero", "one", "two", "few", "many", "other"):
//   "%lld apps": {"one": "%lld App", "other": "%lld Apps"}
// The count is chosen among them by ICU's rules for the catalog's locale; a
// category the catalog leaves out reads as its "other" form, and a form whose
// placeholders differ from the key's falls back to English.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

// The plural category of a count in a locale as ICU's rules give it ("one",
// "other"...); "other" when the locale has no rules.
std::string pluralCategory(std::string_view locale, std::int64_t count);

// The form for `count` filled with `args` (which hold the count wherever the
// forms show it).
std::string pluralText(const StringsCatalog& catalog, std::string_view one, std::string_view other, std::int64_t count,
                       std::span<const TextArg> args);

// The count is the first value; further values follow it.
template <class... Args>
std::string localizedPluralIn(const StringsCatalog& catalog, std::string_view one, std::string_view other,
                              std::int64_t count, Args&&... args) {
  const TextArg values[] = {textArg(count), textArg(std::forward<Args>(args))...};
  return pluralText(catalog, one, other, count, std::span<const TextArg>(values));
}

template <class... Args>
std::string localizedPlural(std::string_view one, std::string_view other, std::int64_t count, Args&&... args) {
  return localizedPluralIn(coreStrings(), one, other, count, std::forward<Args>(args)...);
}

}  // namespace ombrelith::core

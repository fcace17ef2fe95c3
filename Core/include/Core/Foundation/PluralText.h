#pragma once

// Texts that name a count ("1 app", "2 apps"). English has two forms, written
// in the code: the one for a single thing and the other form, which is also
// the catalog key. A catalog may map the key to an object of the forms its
// language needs, keyed by the plural categories of the Unicode plural rules
// ("zero", "one", "two", "few", "many", "other"):
//   "%lld apps": {"one": "%lld App", "other": "%lld Apps"}
// The count is chosen among them by ICU's rules for the catalog's locale; a
// category the catalog leaves out reads as its "other" form, and a form whose
// placeholders differ from the key's falls back to English. A catalog that
// maps the key to a plain text (one written before texts had forms) keeps
// that translation for every count.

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

// The form for `count` filled with `args`, in the order of the placeholders
// of the English forms (the count among them wherever the text shows it).
std::string pluralText(const StringsCatalog& catalog, std::string_view one, std::string_view other, std::int64_t count,
                       std::span<const TextArg> args);

// `count` chooses the form. Without further values it is the text's only
// value ("%lld apps"); with them, they are every value of the text in its
// placeholders' order, the count included where the text shows it
// ("%@ stopped responding %lld times", name, count).
template <class... Args>
std::string localizedPluralIn(const StringsCatalog& catalog, std::string_view one, std::string_view other,
                              std::int64_t count, Args&&... args) {
  if constexpr (sizeof...(Args) == 0) {
    const TextArg values[] = {textArg(count)};
    return pluralText(catalog, one, other, count, std::span<const TextArg>(values));
  } else {
    const TextArg values[] = {textArg(std::forward<Args>(args))...};
    return pluralText(catalog, one, other, count, std::span<const TextArg>(values));
  }
}

template <class... Args>
std::string localizedPlural(std::string_view one, std::string_view other, std::int64_t count, Args&&... args) {
  return localizedPluralIn(coreStrings(), one, other, count, std::forward<Args>(args)...);
}

}  // namespace ombrelith::core

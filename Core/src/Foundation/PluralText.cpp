#include "Core/Foundation/PluralText.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace ombrelith::core {

namespace {

// The separator between a key and a category in the catalog's table: a byte
// no English text holds.
constexpr char pluralKeySeparator = '\x1f';

// ICU builds a locale's rules from its data each time it is asked: they are
// built once per locale and kept.
const icu::PluralRules* pluralRules(std::string_view locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> rules;
  std::lock_guard lock(mutex);
  auto found = rules.find(locale);
  if (found == rules.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::PluralRules> made(
        icu::PluralRules::forLocale(icu::Locale(std::string(locale).c_str()), status));
    if (U_FAILURE(status)) made.reset();
    found = rules.emplace(std::string(locale), std::move(made)).first;
  }
  return found->second.get();
}

}  // namespace

std::string pluralCategory(std::string_view locale, std::int64_t count) {
  const auto* rules = pluralRules(locale);
  if (!rules) return "other";
  std::string category;
  rules->select(static_cast<double>(count)).toUTF8String(category);
  return category.empty() ? "other" : category;
}

std::string pluralText(const StringsCatalog& catalog, std::string_view one, std::string_view other, std::int64_t count,
                       std::span<const TextArg> args) {
  const auto signature = placeholderSignature(other);
  const auto filled = [&](std::string_view form) -> std::optional<std::string> {
    if (placeholderSignature(form) != signature) return std::nullopt;
    return fillTemplate(form, args, catalog.locale());
  };
  for (const std::string& category : {pluralCategory(catalog.locale(), count), std::string("other")}) {
    const std::string key = std::string(other) + pluralKeySeparator + category;
    const auto form = catalog.translation(key);
    if (form.data() == key.data()) continue;
    if (auto text = filled(form)) return *text;
  }
  // A catalog that translates the text as a single form.
  if (const auto form = catalog.translation(other); form.data() != other.data())
    if (auto text = filled(form)) return *text;
  // English, by English rules: one thing, or any other count.
  const auto english = count == 1 ? one : other;
  if (auto text = fillTemplate(english, args, catalog.locale())) return *text;
  return std::string(english);
}

}  // namespace ombrelith::core

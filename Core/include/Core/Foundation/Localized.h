#pragma once

// Localized texts. Every user-visible text is written in English in the code;
// the English text is the lookup key and the fallback. Each module has one
// catalog, "OmbrelithKit_<Module>.bundle", holding "<language>.json" files that
// map English keys to translations.
//
// Values inserted into a text stand in the key as "%@" (text), "%lld" (signed
// integer) or "%llu" (unsigned 64-bit integer); translations may reorder them
// with positional forms ("%2$@"). Numbers are formatted for the catalog's locale.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ombrelith::core {

using TextArg = std::variant<std::string, std::int64_t, std::uint64_t>;

// The typed value for a placeholder: signed integers fill "%lld", unsigned
// ones "%llu", texts "%@".
template <class T>
TextArg textArg(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, bool>)
    static_assert(!std::is_same_v<V, bool>, "format a Boolean into a text first");
  else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>)
    return TextArg(std::in_place_type<std::int64_t>, value);
  else if constexpr (std::is_integral_v<V>)
    return TextArg(std::in_place_type<std::uint64_t>, value);
  else
    return TextArg(std::in_place_type<std::string>, std::string(std::forward<T>(value)));
}

// Fills the placeholders of a template with values, in order (or by position).
// "%%" is a percent sign. Gives no value when the template's placeholders do
// not match the values' count and types.
std::optional<std::string> fillTemplate(std::string_view pattern, std::span<const TextArg> args,
                                        std::string_view locale);

// The placeholder types of a template in argument order, for example "@,lld";
// empty text when a placeholder is malformed or an argument is skipped.
std::optional<std::string> placeholderSignature(std::string_view pattern);

class StringsCatalog {
 public:
  // An empty catalog: every text stays in English.
  explicit StringsCatalog(std::string locale = "en_US");

  // Loads the module's catalog for a locale ("de_DE" tries de_DE.json, then
  // de.json) from the first folder that holds the module's bundle.
  static StringsCatalog load(std::string_view module, std::span<const std::filesystem::path> folders,
                             std::string_view locale);

  // Where catalogs are looked for: beside the executable, then
  // ../share/ombrelith/ next to it, then the build tree's staging folder.
  static std::vector<std::filesystem::path> searchFolders();

  // The process-wide catalog of a module for the current locale, found once.
  static const StringsCatalog& forModule(std::string_view module);

  // The translation of a key, or the key itself.
  std::string_view translation(std::string_view key) const;

  // The localized text with values filled in. A translation whose
  // placeholders differ from the key's is ignored in favour of the key.
  std::string text(std::string_view key, std::span<const TextArg> args = {}) const;
  std::string text(std::string_view key, std::initializer_list<TextArg> args) const {
    return text(key, std::span<const TextArg>(args.begin(), args.size()));
  }

  const std::string& locale() const { return locale_; }
  const std::filesystem::path& bundle() const { return bundle_; }  // empty when none was found

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::string locale_;
  std::filesystem::path bundle_;
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> table_;
};

// The current locale's name as ICU gives it (for example "en_US").
std::string currentLocaleName();

// A localized text from the given module's catalog.
template <class... Args>
std::string localizedIn(const StringsCatalog& catalog, std::string_view key, Args&&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return catalog.text(key);
  } else {
    const TextArg values[] = {textArg(std::forward<Args>(args))...};
    return catalog.text(key, std::span<const TextArg>(values));
  }
}

// The model library's own catalog and texts.
const StringsCatalog& coreStrings();

template <class... Args>
std::string localized(std::string_view key, Args&&... args) {
  return localizedIn(coreStrings(), key, std::forward<Args>(args)...);
}

}  // namespace ombrelith::core

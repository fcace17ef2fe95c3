/*
 * Looks up texts in JSON catalogs, one for each module, and fills their placeholders with typed
 * arguments. A catalog comes from the first folder that holds the module's bundle; forModule loads
 * it on first use and keeps it. To produce a text, the translation is looked up, its placeholders
 * are compared with those of the key, and the arguments are put in, with integers formatted for
 * the catalog's locale. A missing or mismatched translation leads back to the key, which is itself
 * a readable text, and not to an error.
 */
#include "Core/Foundation/Localized.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <map>
#include <memory>
#include <mutex>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"

#ifndef OMBRELITH_BUILD_SHARE_DIR
#define OMBRELITH_BUILD_SHARE_DIR ""
#endif

namespace ombrelith::core {

namespace {

enum class PlaceholderKind { text, signedInteger, unsignedInteger };

struct Placeholder {
  std::size_t start = 0;   // offset of '%'
  std::size_t length = 0;  // bytes the placeholder spans
  // Counted from 0, while a position in the text counts from 1: "%2$@" has argument 1.
  std::size_t argument = 0;
  PlaceholderKind kind = PlaceholderKind::text;
};

// Splits a template into its placeholders. "%%" is skipped (it is a literal);
// any other '%' that starts no known placeholder is literal text too.
std::vector<Placeholder> scan(std::string_view p) {
  std::vector<Placeholder> out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] != '%') continue;
    if (i + 1 < p.size() && p[i + 1] == '%') {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    std::optional<std::size_t> position;
    // At most three digits are read, so stoul cannot overflow. They count as a position only when
    // a "$" follows.
    std::size_t digits = j;
    while (digits < p.size() && p[digits] >= '0' && p[digits] <= '9' && digits - j < 3) ++digits;
    if (digits > j && digits < p.size() && p[digits] == '$') {
      position = static_cast<std::size_t>(std::stoul(std::string(p.substr(j, digits - j))));
      j = digits + 1;
    }
    Placeholder ph;
    ph.start = i;
    // j is at most the size of the pattern, so substr cannot throw here; at the very end it gives
    // an empty view that matches nothing.
    if (p.substr(j, 1) == "@") {
      ph.kind = PlaceholderKind::text;
      ph.length = j + 1 - i;
    } else if (p.substr(j, 3) == "lld") {
      ph.kind = PlaceholderKind::signedInteger;
      ph.length = j + 3 - i;
    } else if (p.substr(j, 3) == "llu") {
      ph.kind = PlaceholderKind::unsignedInteger;
      ph.length = j + 3 - i;
    } else {
      continue;  // not one of ours: literal text
    }
    // Position 0 names no argument, and subtracting 1 from it would wrap around.
    if (position && *position == 0) continue;
    // Only placeholders without a position advance the counter: "%lld of %@" gives arguments 0 and
    // 1, "%2$@ %1$lld" gives 1 and 0.
    ph.argument = position ? *position - 1 : next++;
    out.push_back(ph);
    // Stops on the last byte of the placeholder; the loop's own increment moves past it.
    i += ph.length - 1;
  }
  return out;
}

PlaceholderKind kindOf(const TextArg& a) {
  if (std::holds_alternative<std::int64_t>(a)) return PlaceholderKind::signedInteger;
  if (std::holds_alternative<std::uint64_t>(a)) return PlaceholderKind::unsignedInteger;
  return PlaceholderKind::text;
}

// Number formatters are immutable and safe to share once built; one per locale.
const icu::number::LocalizedNumberFormatter& integerFormatter(std::string_view locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<icu::number::LocalizedNumberFormatter>, std::less<>> cache;
  // The lock covers only the lookup. The returned reference outlives it because no entry is
  // removed and each formatter has its own allocation.
  std::lock_guard lock(mutex);
  auto it = cache.find(locale);
  if (it == cache.end()) {
    auto f = std::make_unique<icu::number::LocalizedNumberFormatter>(
        icu::number::NumberFormatter::withLocale(icu::Locale(std::string(locale).c_str())));
    it = cache.emplace(std::string(locale), std::move(f)).first;
  }
  return *it->second;
}

std::string formatArg(const TextArg& a, std::string_view locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out;
  if (const auto* s = std::get_if<std::string>(&a)) return *s;
  const auto& f = integerFormatter(locale);
  icu::UnicodeString formatted;
  if (const auto* i = std::get_if<std::int64_t>(&a)) {
    formatted = f.formatInt(*i, status).toString(status);
  } else {
    // Passed as digits because formatInt takes a signed 64-bit value, which cannot hold the upper
    // half of the unsigned range.
    auto digits = std::to_string(std::get<std::uint64_t>(a));
    formatted =
        f.formatDecimal(icu::StringPiece(digits.data(), static_cast<int32_t>(digits.size())), status).toString(status);
  }
  // When ICU fails, the number is written as plain digits without the locale's grouping.
  if (U_FAILURE(status)) {
    return std::visit(
        [](const auto& v) {
          if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
            return v;
          else
            return std::to_string(v);
        },
        a);
  }
  formatted.toUTF8String(out);
  return out;
}

}  // namespace

// Lists the kinds in the order of the arguments, not of the text, so a translation may reorder
// them: "%2$@ %1$lld" and "%lld %@" both give "lld,@". Returns nothing if one argument is used
// with two kinds.
std::optional<std::string> placeholderSignature(std::string_view pattern) {
  auto phs = scan(pattern);
  std::vector<std::optional<PlaceholderKind>> kinds;
  for (const auto& ph : phs) {
    if (ph.argument >= kinds.size()) kinds.resize(ph.argument + 1);
    if (kinds[ph.argument] && *kinds[ph.argument] != ph.kind) return std::nullopt;
    kinds[ph.argument] = ph.kind;
  }
  std::string sig;
  for (const auto& k : kinds) {
    // A gap: "%2$@" alone never says what kind the first argument has.
    if (!k) return std::nullopt;
    if (!sig.empty()) sig += ',';
    sig += *k == PlaceholderKind::text ? "@" : *k == PlaceholderKind::signedInteger ? "lld" : "llu";
  }
  return sig;
}

std::optional<std::string> fillTemplate(std::string_view pattern, std::span<const TextArg> args,
                                        std::string_view locale) {
  auto phs = scan(pattern);
  for (const auto& ph : phs)
    if (ph.argument >= args.size() || kindOf(args[ph.argument]) != ph.kind) return std::nullopt;
  std::size_t used = 0;
  for (const auto& ph : phs) used = std::max(used, ph.argument + 1);
  // The arguments must match exactly. One that no placeholder reaches is refused like one that is
  // missing; a repeated placeholder is fine.
  if (used != args.size()) return std::nullopt;

  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  std::size_t at = 0;
  // Copies from at up to end and writes "%%" as a single "%", so "50%%" becomes "50%".
  auto copyLiteral = [&](std::size_t end) {
    for (std::size_t i = at; i < end; ++i) {
      out.push_back(pattern[i]);
      if (pattern[i] == '%' && i + 1 < end && pattern[i + 1] == '%') ++i;
    }
  };
  for (const auto& ph : phs) {
    copyLiteral(ph.start);
    out += formatArg(args[ph.argument], locale);
    at = ph.start + ph.length;
  }
  copyLiteral(pattern.size());
  return out;
}

std::string currentLocaleName() { return icu::Locale::getDefault().getName(); }

StringsCatalog::StringsCatalog(std::string locale) : locale_(std::move(locale)) {}

StringsCatalog StringsCatalog::load(std::string_view module, std::span<const std::filesystem::path> folders,
                                    std::string_view locale) {
  StringsCatalog catalog{std::string(locale)};
  const std::string bundleName = "OmbrelithKit_" + std::string(module) + ".bundle";
  for (const auto& folder : folders) {
    if (folder.empty()) continue;
    std::error_code ec;
    auto candidate = folder / bundleName;
    // The error code overload does not throw; a folder that cannot be examined counts as not
    // holding the bundle.
    if (!std::filesystem::is_directory(candidate, ec)) continue;
    catalog.bundle_ = candidate;
    break;
  }
  // With an empty table, translation gives back each key.
  if (catalog.bundle_.empty()) return catalog;

  icu::Locale l(std::string(locale).c_str());
  std::vector<std::string> names;
  // For de_AT this tries de_AT.json and then de.json. The first file that can be read is used
  // alone; the two are not merged.
  if (*l.getCountry()) names.push_back(std::string(l.getLanguage()) + "_" + l.getCountry());
  names.push_back(l.getLanguage());
  for (const auto& name : names) {
    auto file = catalog.bundle_ / (name + ".json");
    auto contents = readFile(file);
    if (!contents) continue;
    auto parsed = json::parse(*contents);
    // A regional file that does not parse ends the search: the file for the bare language is not
    // tried.
    if (!parsed || !parsed->is_object()) {
      logger("app", "strings")->error("Strings catalog {} is not a JSON object; texts stay in English", file.string());
      return catalog;
    }
    for (const auto& [key, value] : parsed->items()) {
      if (value.is_string()) {
        catalog.table_.emplace(key, value.get<std::string>());
      } else if (value.is_object()) {
        // The forms of a text that names a count, by plural category (see
        // PluralText.h), each under the key and its category.
        for (const auto& [category, form] : value.items())
          if (form.is_string()) catalog.table_.emplace(key + '\x1f' + category, form.get<std::string>());
      }
    }
    return catalog;
  }
  return catalog;
}

// Order matters, since load takes the first match: beside the executable, then the share folder
// next to its directory, then the build's own folder.
std::vector<std::filesystem::path> StringsCatalog::searchFolders() {
  std::vector<std::filesystem::path> folders;
  if (auto exe = executableDirectory()) {
    folders.push_back(*exe);
    folders.push_back((*exe / ".." / "share" / "ombrelith").lexically_normal());
  }
  if (*OMBRELITH_BUILD_SHARE_DIR) folders.emplace_back(OMBRELITH_BUILD_SHARE_DIR);
  return folders;
}

const StringsCatalog& StringsCatalog::forModule(std::string_view module) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<StringsCatalog>, std::less<>> catalogs;
  // Held while loading as well, so two threads that ask for the same module do not both read its
  // file.
  std::lock_guard lock(mutex);
  auto it = catalogs.find(module);
  if (it == catalogs.end()) {
    auto folders = searchFolders();
    // The locale is read here, once for each module; a later change of the default does not affect
    // a catalog already loaded.
    auto catalog = std::make_unique<StringsCatalog>(load(module, folders, currentLocaleName()));
    it = catalogs.emplace(std::string(module), std::move(catalog)).first;
  }
  return *it->second;  // entries are never removed, so the reference stays valid
}

// For an unknown key the caller's own view comes back, and text() recognises this by the data
// pointer. A found text points into the table and lives as long as the catalog.
std::string_view StringsCatalog::translation(std::string_view key) const {
  auto it = table_.find(key);
  return it == table_.end() ? key : std::string_view(it->second);
}

std::string StringsCatalog::text(std::string_view key, std::span<const TextArg> args) const {
  std::string_view chosen = translation(key);
  // A translation that asks for other arguments than its key is dropped: for the key "%lld files",
  // one with "%@" has the signature "@" instead of "lld".
  if (chosen.data() != key.data() && placeholderSignature(chosen) != placeholderSignature(key)) chosen = key;
  if (auto filled = fillTemplate(chosen, args, locale_)) return *filled;
  if (chosen.data() != key.data())
    if (auto filled = fillTemplate(key, args, locale_)) return *filled;
  // The caller's values do not fit the key: show the key rather than nothing.
  return std::string(key);
}

const StringsCatalog& coreStrings() {
  // Keeps the reference after the first call, so later ones skip the lock and the map lookup.
  static const StringsCatalog& catalog = StringsCatalog::forModule("Core");
  return catalog;
}

}  // namespace ombrelith::core

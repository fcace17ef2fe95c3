/*
 * Turns the files and tool text that browsers leave behind into extension rows, with one path per
 * browser family. The Chromium path walks profiles, extension folders and version folders, joins
 * the manifest with locale messages and preferences, and ends in the same row builder that the
 * entry point for ready texts uses. The Firefox path filters the add-on list of each profile, and
 * the Safari path first splits a listing and then reads one bundle's manifest per entry. Folder
 * names are sorted before use, because the rules for duplicates depend on which copy is met first.
 * Nothing is kept between calls.
 */
#include "Protections/BrowserExtensionReading.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "Core/Foundation/Files.h"

namespace ombrelith::protections {

namespace fs = std::filesystem;
using core::Browser;
using core::BrowserExtension;
using nlohmann::json;

namespace {

// What browsers and extensions write is read as plain files of a bounded
// size: a profile file linked to /dev/zero, or a FIFO, reads as missing.
std::optional<std::string> readFile(const fs::path& path) {
  auto bytes = core::readRegularFile(path);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The file's JSON dictionary, or the empty dictionary on any failure.
json readDictionary(const fs::path& path) {
  auto bytes = readFile(path);
  if (!bytes) return json::object();
  // With exceptions off, malformed text gives a discarded value, which is not an object, so the
  // one test below covers both bad syntax and a wrong kind of document.
  auto value = json::parse(*bytes, nullptr, false);
  return value.is_object() ? value : json::object();
}

// A value of another kind counts as missing. The kind is tested first because get throws on a
// mismatch.
std::optional<std::string> text(const json& dictionary, const char* key) {
  auto found = dictionary.find(key);
  if (found == dictionary.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// A list of texts only; anything else in it makes it missing as a whole.
std::optional<std::vector<std::string>> texts(const json& dictionary, const char* key) {
  auto found = dictionary.find(key);
  if (found == dictionary.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : *found) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

std::string lowerCased(std::string value) {
  // The unsigned parameter matters: tolower is undefined for negative values, which bytes of UTF-8
  // text above 127 would be where char is signed.
  std::ranges::transform(value, value.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value;
}

// Runs of digits compare as numbers, so "1.10.0_0" comes after "1.9.2_0".
bool numericLess(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // The runs are compared as text without leading zeros, so a run of any length works without
      // overflow. One digit is kept, which makes "0" and "00" equal.
      std::string_view da(a.data() + i, ei - i), db(b.data() + j, ej - j);
      while (da.size() > 1 && da.front() == '0') da.remove_prefix(1);
      while (db.size() > 1 && db.front() == '0') db.remove_prefix(1);
      // Without leading zeros the longer run is the larger number: for "1.10.0_0" against
      // "1.9.2_0" the runs "10" and "9" have lengths 2 and 1, so the second version is less.
      if (da.size() != db.size()) return da.size() < db.size();
      if (da != db) return da < db;
      // Equal numbers can be written with different lengths, such as "01" and "1", so each side
      // moves to the end of its own run.
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  // One text has run out here, and the one with something left is the greater: "1.2" is less than
  // "1.2.1". When both have run out, neither is less.
  return a.size() - i < b.size() - j;
}

// A folder that is missing or cannot be opened gives no names, since the iterator then starts at
// its end. Plain files are listed too, so callers must cope with names that are not folders.
std::vector<std::string> listNames(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  // In name order, as the system's own listings give them, so that the first
  // of two copies is always the same one.
  std::ranges::sort(names);
  return names;
}

// Resolves a "__MSG_<key>__" placeholder, ignoring the case of the key. Any other name, or a
// placeholder that finds no message text, comes back unchanged.
std::string localizedName(const std::string& name, const std::optional<json>& messages) {
  if (!messages || !name.starts_with("__MSG_") || !name.ends_with("__")) return name;
  // Prefix and suffix take 8 characters: "__MSG_appName__" has 15, so 7 are taken from position 6,
  // "appName". In "__MSG__" the two overlap in 7 characters, and without the size test the
  // subtraction would wrap around.
  const std::string key = name.size() >= 8 ? lowerCased(name.substr(6, name.size() - 8)) : std::string{};
  for (const auto& [entryKey, value] : messages->items()) {
    if (lowerCased(entryKey) != key) continue;
    if (value.is_object())
      if (auto message = text(value, "message")) return *message;
    return name;
  }
  return name;
}

// Collects the named permissions, then the host patterns, then the pages that content scripts
// match; a repeated text keeps its first place. The lists differ in strictness: "permissions"
// loses only its items that are not text, while one such item drops the whole of
// "host_permissions" or of a script's "matches".
std::vector<std::string> manifestPermissions(const json& manifest) {
  std::vector<std::string> out;
  if (auto found = manifest.find("permissions"); found != manifest.end() && found->is_array())
    for (const auto& item : *found)
      if (item.is_string()) out.push_back(item.get<std::string>());
  if (auto hosts = texts(manifest, "host_permissions")) out.insert(out.end(), hosts->begin(), hosts->end());
  if (auto scripts = manifest.find("content_scripts");
      scripts != manifest.end() && scripts->is_array() && std::ranges::all_of(*scripts, &json::is_object))
    for (const auto& script : *scripts)
      if (auto matches = texts(script, "matches")) out.insert(out.end(), matches->begin(), matches->end());
  std::vector<std::string> unique;
  std::set<std::string> seen;
  // The set takes its own copy before the item is moved out, so the order of these two steps must
  // stay.
  for (auto& item : out)
    if (seen.insert(item).second) unique.push_back(std::move(item));
  return unique;
}

// "disable_reasons" decides before "state": with a reason listed the extension is off even if
// "state" is 1. An empty list or a 0 means on. A value of another kind falls through to "state",
// and without a usable one the answer is unknown.
std::optional<bool> chromiumIsOn(const json& settings) {
  if (auto reasons = settings.find("disable_reasons"); reasons != settings.end()) {
    if (reasons->is_array()) return reasons->empty();
    if (reasons->is_number_integer()) return reasons->get<std::int64_t>() == 0;
  }
  if (auto state = settings.find("state"); state != settings.end() && state->is_number_integer())
    return state->get<std::int64_t>() != 0;
  return std::nullopt;
}

std::optional<BrowserExtension> chromiumExtension(Browser browser, const std::string& identifier, const json& manifest,
                                                  const std::optional<json>& messages,
                                                  const std::optional<json>& settings) {
  auto name = text(manifest, "name");
  if (!name) return std::nullopt;
  // The browser loads no extension without a name; one whose name, or the
  // locale's message standing for it, is empty is not listed as nameless.
  auto shownName = localizedName(*name, messages);
  if (shownName.empty()) return std::nullopt;
  if (settings) {
    // Component extensions are part of the browser itself.
    auto location = settings->find("location");
    // Only the settings entry tells this, so without an entry the extension is kept and its on
    // state stays unknown.
    if (location != settings->end() && location->is_number_integer() && location->get<std::int64_t>() == 5)
      return std::nullopt;
  }
  // The values are matched to the fields by position, so this list must follow the order of the
  // fields in BrowserExtension; two swapped texts would still compile.
  return BrowserExtension{browser,
                          identifier,
                          std::move(shownName),
                          text(manifest, "version").value_or(""),
                          settings ? chromiumIsOn(*settings) : std::nullopt,
                          manifestPermissions(manifest)};
}

// The blank belongs to the prefix: "Profile 1" passes, "System Profile" does not. What follows the
// blank is not checked to be a number.
bool isProfileFolder(const std::string& name) { return name == "Default" || name.starts_with("Profile "); }

std::optional<BrowserExtension> firefoxExtension(const json& addon) {
  // A missing field compares unequal to the text, so an add-on without a type or a location is
  // dropped as well.
  if (text(addon, "type") != "extension" || text(addon, "location") != "app-profile") return std::nullopt;
  auto id = text(addon, "id");
  if (!id) return std::nullopt;
  // The identifier stands in as the name and the on state is unknown until the optional fields
  // below supply better.
  BrowserExtension extension{Browser::firefox, *id, *id, text(addon, "version").value_or(""), std::nullopt, {}};
  if (auto locale = addon.find("defaultLocale"); locale != addon.end() && locale->is_object())
    if (auto name = text(*locale, "name")) extension.name = *name;
  if (auto active = addon.find("active"); active != addon.end() && active->is_boolean())
    extension.isOn = active->get<bool>();
  if (auto user = addon.find("userPermissions"); user != addon.end() && user->is_object()) {
    if (auto permissions = texts(*user, "permissions"))
      extension.permissions.insert(extension.permissions.end(), permissions->begin(), permissions->end());
    if (auto origins = texts(*user, "origins"))
      extension.permissions.insert(extension.permissions.end(), origins->begin(), origins->end());
  }
  return extension;
}

// Whether the folder exists; nothing when even that cannot be told.
bool pathIsThere(const fs::path& path) {
  std::error_code error;
  // An error other than "not found", such as a denied permission, counts as there. The callers
  // then go on to the listing test and can answer "blocked" instead of "no extensions".
  return fs::exists(path, error) || (error && error != std::errc::no_such_file_or_directory);
}

bool listable(const fs::path& path) {
  std::error_code error;
  // Opened only for its error. A path that is a plain file fails here too and so reads as blocked.
  fs::directory_iterator it(path, error);
  return !error;
}

}  // namespace

std::string BrowserExtensionReading::messagesLocale(const std::optional<std::string>& defaultLocale) {
  if (!defaultLocale || defaultLocale->empty()) return "en";
  const auto& locale = *defaultLocale;
  // The locale becomes one part of a path below "_locales", so a text that could lead out of that
  // folder is replaced: "../x" gives "en", while "pt_BR" stays.
  if (locale.find('/') != std::string::npos || locale.find('\\') != std::string::npos ||
      locale.find("..") != std::string::npos)
    return "en";
  return locale;
}

std::optional<std::vector<BrowserExtension>> BrowserExtensionReading::chromiumExtensions(Browser browser,
                                                                                         const fs::path& userData) {
  if (!pathIsThere(userData)) return std::vector<BrowserExtension>{};
  if (!listable(userData)) return std::nullopt;
  // The map finds the row of an identifier seen in an earlier profile; the separate list keeps the
  // order of first sight, which the map's sorting by key would lose.
  std::map<std::string, BrowserExtension> found;
  std::vector<std::string> order;
  for (const auto& profileName : listNames(userData)) {
    if (!isProfileFolder(profileName)) continue;
    const fs::path profile = userData / profileName;
    json merged = readDictionary(profile / "Secure Preferences");
    const json plain = readDictionary(profile / "Preferences");
    // The merge goes by top-level key only. If "Secure Preferences" has "extensions", that whole
    // value is used and the one in "Preferences" is not looked at.
    for (const auto& [key, value] : plain.items())
      if (!merged.contains(key)) merged[key] = value;
    json settings = json::object();
    if (auto extensions = merged.find("extensions"); extensions != merged.end() && extensions->is_object())
      if (auto entries = extensions->find("settings"); entries != extensions->end() && entries->is_object())
        settings = *entries;

    for (const auto& identifier : listNames(profile / "Extensions")) {
      if (identifier.starts_with(".")) continue;
      std::vector<std::string> versions;
      for (auto& name : listNames(profile / "Extensions" / identifier))
        if (!name.starts_with(".")) versions.push_back(std::move(name));
      // Also passes over a stray file beside the extension folders, since listing it gives no
      // names.
      if (versions.empty()) continue;
      // The comparison is strict, so of two names that rank equal the first in name order stays.
      std::string newest = versions.front();
      for (const auto& version : versions)
        if (numericLess(newest, version)) newest = version;
      const fs::path folder = profile / "Extensions" / identifier / newest;
      auto manifestBytes = readFile(folder / "manifest.json");
      // Only the newest version is tried; if its manifest cannot be read or parsed, this profile
      // adds no row for the extension.
      if (!manifestBytes) continue;
      auto manifest = json::parse(*manifestBytes, nullptr, false);
      if (!manifest.is_object()) continue;
      // Left absent when the messages cannot be read, in which case a placeholder name is shown as
      // it stands.
      std::optional<json> messages;
      {
        auto bytes = readFile(folder / "_locales" / messagesLocale(text(manifest, "default_locale")) / "messages.json");
        if (bytes)
          if (auto parsed = json::parse(*bytes, nullptr, false); parsed.is_object()) messages = std::move(parsed);
      }
      std::optional<json> entry;
      if (auto at = settings.find(identifier); at != settings.end() && at->is_object()) entry = *at;
      auto extension = chromiumExtension(browser, identifier, manifest, messages, entry);
      if (!extension) continue;
      auto stored = found.find(identifier);
      if (stored == found.end()) {
        order.push_back(identifier);
        found.emplace(identifier, std::move(*extension));
      } else if (stored->second.isOn != true) {
        stored->second = std::move(*extension);
      }
    }
  }
  std::vector<BrowserExtension> out;
  // An identifier enters the list only together with its map entry, so the lookup succeeds and no
  // row is moved out twice.
  for (const auto& identifier : order) out.push_back(std::move(found.at(identifier)));
  return out;
}

// Applies the rules of the folder walk without touching the disk. Only a broken manifest rejects
// the extension; broken messages or settings count as absent.
std::optional<BrowserExtension> BrowserExtensionReading::chromiumExtensionFromTexts(
    Browser browser, const std::string& identifier, std::string_view manifestText,
    std::optional<std::string_view> messagesText, std::optional<std::string_view> settingsText) {
  auto manifest = json::parse(manifestText, nullptr, false);
  if (!manifest.is_object()) return std::nullopt;
  std::optional<json> messages, entry;
  if (messagesText)
    if (auto parsed = json::parse(*messagesText, nullptr, false); parsed.is_object()) messages = std::move(parsed);
  if (settingsText)
    if (auto parsed = json::parse(*settingsText, nullptr, false); parsed.is_object()) entry = std::move(parsed);
  return chromiumExtension(browser, identifier, manifest, messages, entry);
}

std::vector<BrowserExtension> BrowserExtensionReading::firefoxAddons(const std::string& bytes) {
  auto document = json::parse(bytes, nullptr, false);
  if (!document.is_object()) return {};
  auto addons = document.find("addons");
  // One entry that is not an object rejects the whole list.
  if (addons == document.end() || !addons->is_array() || !std::ranges::all_of(*addons, &json::is_object)) return {};
  std::vector<BrowserExtension> out;
  for (const auto& addon : *addons)
    if (auto extension = firefoxExtension(addon)) out.push_back(std::move(*extension));
  return out;
}

std::vector<BrowserExtensionReading::SafariListing> BrowserExtensionReading::safariListings(std::string_view text) {
  std::vector<SafariListing> listings;
  std::optional<SafariListing> pending;
  // Finishes the listing being filled. It has to run at each new header and once more after the
  // last line, or the final listing would be lost.
  const auto close = [&] {
    if (pending && !pending->path.empty()) {
      if (pending->name.empty()) pending->name = pending->identifier;
      const bool seen = std::ranges::any_of(
          listings, [&](const SafariListing& listing) { return listing.identifier == pending->identifier; });
      if (!seen) listings.push_back(std::move(*pending));
    }
    pending.reset();
  };
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line break; the rest is then emptied, which ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    // A header has no blank at all, which keeps a line such as "Path = /Extras/Tool (1)" from
    // opening a listing although it ends in a bracket.
    const auto open = line.find('(');
    if (open != std::string_view::npos && line.ends_with(')') && line.find(" = ") == std::string_view::npos &&
        line.find(' ') == std::string_view::npos) {
      close();
      // For "com.example.blocker(2.1)", 24 characters with the bracket at 19, the identifier is
      // the first 19 and the version the 3 from position 20.
      pending = SafariListing{
          std::string(line.substr(0, open)), std::string(line.substr(open + 1, line.size() - open - 2)), {}, {}};
      continue;
    }
    // Lines ahead of the first header belong to no listing.
    if (!pending) continue;
    // The numbers 7 and 15 are the lengths of the two prefixes and must change with them. A
    // repeated line replaces the earlier value.
    if (line.starts_with("Path = "))
      pending->path = std::string(line.substr(7));
    else if (line.starts_with("Display Name = "))
      pending->name = std::string(line.substr(15));
  }
  close();
  return listings;
}

BrowserExtension BrowserExtensionReading::safariExtension(const SafariListing& listing) {
  BrowserExtension extension;
  extension.browser = Browser::safari;
  extension.identifier = listing.identifier;
  extension.name = listing.name;
  extension.version = listing.version;
  // A failed read gives an empty dictionary and so no permissions; the row itself is still
  // returned. The listing holds no on state, so that field keeps its default.
  const json manifest = readDictionary(fs::path(listing.path) / "Contents" / "Resources" / "manifest.json");
  if (manifest.is_object()) extension.permissions = manifestPermissions(manifest);
  return extension;
}

std::optional<std::vector<BrowserExtension>> BrowserExtensionReading::firefoxExtensions(const fs::path& profiles) {
  if (!pathIsThere(profiles)) return std::vector<BrowserExtension>{};
  if (!listable(profiles)) return std::nullopt;
  std::vector<BrowserExtension> out;
  // Shared by all profiles: the first profile in name order wins, and unlike for Chromium a later
  // copy that is on does not replace an earlier one that is off.
  std::set<std::string> seen;
  for (const auto& name : listNames(profiles)) {
    auto bytes = readFile(profiles / name / "extensions.json");
    // Names that are no profile, such as a plain file in this folder, have no such file below them
    // and are passed over here.
    if (!bytes) continue;
    for (auto& extension : firefoxAddons(*bytes))
      if (seen.insert(extension.identifier).second) out.push_back(std::move(extension));
  }
  return out;
}

}  // namespace ombrelith::protections

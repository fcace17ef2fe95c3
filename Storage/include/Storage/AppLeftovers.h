#pragma once

// What uninstalling an app bundle means: the bundle and what the app left in
// the user's Library, each with its allocated size. Bundles and ~/Library are
// macOS layouts: on this system the rules find nothing live, and they are
// exercised on fixture trees. Also: the reading of bundle property lists
// (their text, date, Boolean and dictionary values).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Storage/CleanupScope.h"

namespace ombrelith::storage {

// A property list's top-level dictionary as the finders read it: the text
// under a key and the keys' beginnings. Keys are never copied out whole: a
// damaged list can hold a key with a zero byte inside, which the property
// list library refuses by stopping the program when asked for the key.
class PlistDictionary {
 public:
  // Nothing when the bytes are no property list or its top level is no
  // dictionary.
  static std::optional<PlistDictionary> parse(std::string_view bytes);

  bool empty() const;
  bool contains(const char* key) const;
  // The value under a key when it is text; nothing when missing or of
  // another type.
  std::optional<std::string> text(const char* key) const;
  // The value under a key when it is a date, a Boolean or a dictionary.
  std::optional<core::Date> date(const char* key) const;
  std::optional<bool> boolean(const char* key) const;
  std::optional<PlistDictionary> dictionary(const char* key) const;
  bool anyKeyBeginsWith(std::string_view prefix) const;

 private:
  explicit PlistDictionary(std::shared_ptr<void> root, void* node = nullptr)
      : root_(std::move(root)), node_(node ? node : root_.get()) {}
  std::shared_ptr<void> root_;  // owns the whole list
  void* node_;                  // this dictionary inside it
};
// Nothing when the file cannot be read, is no property list or its top level
// is no dictionary.
std::optional<PlistDictionary> readPlistDictionary(const std::filesystem::path& file);
std::optional<PlistDictionary> parsePlistDictionary(std::string_view bytes);

// Grapheme clusters (user-perceived characters) in a text.
std::size_t graphemeCount(std::string_view text);

// "^[A-Za-z0-9_-]+(\.[A-Za-z0-9_-]+)+$"
bool isBundleIdentifier(std::string_view text);

struct UninstallItem {
  enum class Kind {
    app,
    applicationSupport,
    caches,
    preferences,
    containers,
    groupContainers,
    savedState,
    webData,
    logs,
    launchAgents,
    scripts
  };
  std::string path;
  Kind kind = Kind::app;
  std::uint64_t size = 0;
  bool matchedByName = false;
  // Whether the uninstaller ticks the row at first. Items found by name, and
  // entries that only share the identifier's beginning or end (another app's
  // "com.example.app.pro", a team's shared group container), may belong to
  // something else and wait for the user to tick them.
  bool tickedByDefault = true;
  friend bool operator==(const UninstallItem&, const UninstallItem&) = default;
};

struct UninstallPlan {
  std::string appName;
  std::string bundleID;
  std::string appPath;
  std::vector<UninstallItem> items;  // the app first, then leftovers largest first
  friend bool operator==(const UninstallPlan&, const UninstallPlan&) = default;
};

enum class UninstallError { systemApp, notAnApp };

struct AppLeftovers {
  static std::expected<UninstallPlan, UninstallError> plan(const std::filesystem::path& app,
                                                           const std::filesystem::path& home);
  static CleanupScope uninstallScope(const std::filesystem::path& home);
  // A regular file's allocated bytes, or the sum over the regular files below
  // a folder (what cannot be read adds nothing). Links are not followed.
  static std::uint64_t allocatedSize(const std::filesystem::path& path);
  // Entries named id, id + "." + more, or more + "." + id, in listing order.
  static std::vector<std::filesystem::path> matchingEntries(const std::filesystem::path& folder,
                                                            std::string_view bundleID);
  // Whether a found row starts ticked: only an entry found by its owner's
  // identifier and named exactly after it (the identifier, the identifier
  // with the folder's own ending, or its per-host preference file). Rows
  // found by an app's name, and entries that merely begin or end with the
  // identifier (another app's "com.example.app.pro", a team's shared group
  // container), may belong to something else and wait for the user.
  static bool tickedByDefault(std::string_view entryName, std::string_view owner, std::string_view ownEnding,
                              bool matchedByName);
};

}  // namespace ombrelith::storage

template <>
struct ombrelith::core::EnumCases<ombrelith::storage::UninstallItem::Kind> {
  using K = ombrelith::storage::UninstallItem::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 11> values{{{K::app, "app"},
                                                                          {K::applicationSupport, "applicationSupport"},
                                                                          {K::caches, "caches"},
                                                                          {K::preferences, "preferences"},
                                                                          {K::containers, "containers"},
                                                                          {K::groupContainers, "groupContainers"},
                                                                          {K::savedState, "savedState"},
                                                                          {K::webData, "webData"},
                                                                          {K::logs, "logs"},
                                                                          {K::launchAgents, "launchAgents"},
                                                                          {K::scripts, "scripts"}}};
};

/*
 * Works out what belongs to a macOS app bundle that is to be uninstalled, without removing
 * anything itself. plan() reads the bundle's Info.plist, derives candidate paths under the home's
 * Library from the identifier and the name, keeps those that exist, sizes them and marks which are
 * ticked at first. Identifier matches are trusted more than name matches, which are listed but
 * left unticked. The plist readers wrap libplist trees whose memory is shared by every dictionary
 * taken from them.
 */
#include "Storage/AppLeftovers.h"

#include <plist/plist.h>
#include <sys/stat.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_set>

#include "Core/Foundation/Files.h"

namespace ombrelith::storage {

namespace fs = std::filesystem;

// The size limit keeps the cast to 32 bits exact. Failure shows in `root` staying null, hence its
// initial value.
std::optional<PlistDictionary> PlistDictionary::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 0x7fffffff) return std::nullopt;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  if (!root) return std::nullopt;
  // Taken over before the type check, so a root that is an array or a string is freed on the early
  // return too.
  std::shared_ptr<void> owner(root, [](void* p) { plist_free(static_cast<plist_t>(p)); });
  if (plist_get_node_type(root) != PLIST_DICT) return std::nullopt;
  return PlistDictionary(std::move(owner));
}

bool PlistDictionary::empty() const { return plist_dict_get_size(static_cast<plist_t>(node_)) == 0; }

bool PlistDictionary::contains(const char* key) const {
  return plist_dict_get_item(static_cast<plist_t>(node_), key) != nullptr;
}

// None means the key is absent or holds another type; a present but empty string is an empty text.
std::optional<std::string> PlistDictionary::text(const char* key) const {
  plist_t value = plist_dict_get_item(static_cast<plist_t>(node_), key);
  if (!value || plist_get_node_type(value) != PLIST_STRING) return std::nullopt;
  // The string's own length, so a zero byte inside neither cuts nor stops it.
  std::uint64_t length = 0;
  const char* p = plist_get_string_ptr(value, &length);
  if (!p) return std::string();
  return std::string(p, static_cast<std::size_t>(length));
}

// libplist gives whole seconds and microseconds apart: 10 and 500000 become 10.5.
std::optional<core::Date> PlistDictionary::date(const char* key) const {
  plist_t value = plist_dict_get_item(static_cast<plist_t>(node_), key);
  if (!value || plist_get_node_type(value) != PLIST_DATE) return std::nullopt;
  std::int32_t seconds = 0, microseconds = 0;
  plist_get_date_val(value, &seconds, &microseconds);
  // Seconds since 2001-01-01, the same reference the dates here count from.
  return core::dateFromReference(static_cast<double>(seconds) + static_cast<double>(microseconds) / 1e6);
}

// Three answers: an absent key or another type is none, which callers can tell from a stored
// false.
std::optional<bool> PlistDictionary::boolean(const char* key) const {
  plist_t value = plist_dict_get_item(static_cast<plist_t>(node_), key);
  if (!value || plist_get_node_type(value) != PLIST_BOOLEAN) return std::nullopt;
  std::uint8_t flag = 0;
  plist_get_bool_val(value, &flag);
  return flag != 0;
}

// The nested node belongs to the same tree, so the result shares root_ and keeps the whole tree
// alive even after the outer dictionary is gone.
std::optional<PlistDictionary> PlistDictionary::dictionary(const char* key) const {
  plist_t value = plist_dict_get_item(static_cast<plist_t>(node_), key);
  if (!value || plist_get_node_type(value) != PLIST_DICT) return std::nullopt;
  return PlistDictionary(root_, value);
}

bool PlistDictionary::anyKeyBeginsWith(std::string_view prefix) const {
  plist_t root = static_cast<plist_t>(node_);
  plist_dict_iter it = nullptr;
  plist_dict_new_iter(root, &it);
  if (!it) return false;
  bool found = false;
  // Values only: each key is compared where it lies, never copied out.
  for (plist_t value = nullptr;;) {
    plist_dict_next_item(root, it, nullptr, &value);
    if (!value) break;
    plist_t key = plist_dict_item_get_key(value);
    // The size limits the comparison to the prefix: "com.a" matches the key "com.a.b". The string
    // copy supplies the closing zero byte that a string_view need not have.
    if (key && plist_key_val_compare_with_size(key, std::string(prefix).c_str(), prefix.size()) == 0) {
      found = true;
      break;
    }
  }
  // The iterator is the caller's to release with free(), which is why a match leaves the loop by
  // break and not by return.
  free(it);
  return found;
}

std::optional<PlistDictionary> parsePlistDictionary(std::string_view bytes) { return PlistDictionary::parse(bytes); }

std::optional<PlistDictionary> readPlistDictionary(const fs::path& file) {
  auto bytes = core::readFile(file, 16u << 20);
  if (!bytes) return std::nullopt;
  return parsePlistDictionary(*bytes);
}

// Counts characters as a reader sees them, so "e" with a combining accent is one. If ICU has no
// iterator, the byte count stands in, which is at least as large.
std::size_t graphemeCount(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return text.size();
  const icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The iterator keeps a reference to the string, so `unicode` must be a named local that outlives
  // the loop.
  it->setText(unicode);
  std::size_t count = 0;
  // Iteration starts at boundary 0 and each step ends one character: "abc" gives 1, 2, 3 and so a
  // count of 3; empty text ends at once with 0.
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
  return count;
}

// Needs two or more non-empty labels: "com.example.app" passes, while "app", "com." and "com..x"
// fail. With slashes and empty labels refused, plan() can join the identifier into a path as a
// single component.
bool isBundleIdentifier(std::string_view text) {
  std::size_t labels = 0, length = 0;
  for (char c : text) {
    if (c == '.') {
      if (length == 0) return false;
      ++labels;
      length = 0;
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      ++length;
    } else {
      return false;
    }
  }
  return length > 0 && labels >= 1;
}

// st_blocks counts 512-byte units whatever the file system's block size, so 8 blocks are 4096
// bytes. Links met on the walk add nothing, a missing path gives 0, and an error ends the walk
// with the sum so far.
std::uint64_t AppLeftovers::allocatedSize(const fs::path& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode)) return static_cast<std::uint64_t>(s.st_blocks) * 512;
  std::uint64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    struct stat e {};
    if (::lstat(it->path().c_str(), &e) == 0 && S_ISREG(e.st_mode))
      total += static_cast<std::uint64_t>(e.st_blocks) * 512;
  }
  return total;
}

// The dot is required on either side: for "com.a.app", both "com.a.app.helper" and
// "group.com.a.app" match but "com.a.apple" doesn't. A folder that can't be opened gives an empty
// list.
std::vector<fs::path> AppLeftovers::matchingEntries(const fs::path& folder, std::string_view id) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string dotted = std::string(id) + ".";
    if (name == id || name.starts_with(dotted) || name.ends_with("." + std::string(id))) out.push_back(it->path());
  }
  return out;
}

// Names each folder plan() looks in for leftovers, so change the two together.
CleanupScope AppLeftovers::uninstallScope(const fs::path& home) {
  const fs::path library = home / "Library";
  std::vector<fs::path> roots{library};
  for (const char* sub :
       {"Application Support", "Caches", "Preferences", "Preferences/ByHost", "Containers", "Saved Application State",
        "HTTPStorages", "WebKit", "Cookies", "Logs", "Application Scripts", "LaunchAgents", "Group Containers"})
    roots.push_back(library / sub);
  return CleanupScope(roots, CleanupScope::Depth::topLevel);
}

namespace {

bool isHostPart(std::string_view text) {
  if (text.size() < 8 || text.size() > 36) return false;
  // The cast matters: isxdigit() is undefined for a negative char.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == '-'; });
}

}  // namespace

// For "com.a.app" with the ending ".plist", "com.a.app.plist" and "com.a.app.0A1B2C3D.plist" are
// ticked. "com.a.app.helper.plist" isn't, as "helper" is no host part, nor is "group.com.a.app",
// which doesn't begin with the identifier.
bool AppLeftovers::tickedByDefault(std::string_view name, std::string_view id, std::string_view ownEnding,
                                   bool matchedByName) {
  if (matchedByName) return false;
  if (name == id) return true;
  if (!name.starts_with(id)) return false;
  // A rest longer than 7 has at least one character between the first dot and ".plist". Without
  // that test ".plist" alone would satisfy both ends with one dot and the length below would wrap
  // around.
  const std::string_view rest = name.substr(id.size());
  if (!ownEnding.empty() && rest == ownEnding) return true;
  // A per-host preference file: the identifier, a dot, the host's
  // identifier and ".plist".
  if (rest.size() > 7 && rest.starts_with('.') && rest.ends_with(".plist"))
    return isHostPart(rest.substr(1, rest.size() - 1 - std::string_view(".plist").size()));
  return false;
}

std::expected<UninstallPlan, UninstallError> AppLeftovers::plan(const fs::path& app, const fs::path& home) {
  std::error_code ec;
  // Resolving links first catches an app reached through a link into /System/. If resolving fails,
  // this test is passed over and a missing bundle ends as notAnApp below.
  const fs::path resolved = fs::canonical(app, ec);
  if (!ec && resolved.string().starts_with("/System/")) return std::unexpected(UninstallError::systemApp);
  const auto info = readPlistDictionary(app / "Contents/Info.plist");
  if (!info) return std::unexpected(UninstallError::notAnApp);
  const auto idText = info->text("CFBundleIdentifier");
  if (!idText) return std::unexpected(UninstallError::notAnApp);
  const std::string id = *idText;
  if (!isBundleIdentifier(id) || app.extension() != ".app") return std::unexpected(UninstallError::notAnApp);
  // The bundle's file name is the fallback; the display name wins over the bundle name, even when
  // it is empty.
  std::string name = app.stem().string();
  for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
    if (auto value = info->text(key)) {
      name = *value;
      break;
    }

  const fs::path library = home / "Library";
  struct Candidate {
    fs::path path;
    UninstallItem::Kind kind;
    bool byName;
    bool ticked;
  };
  using K = UninstallItem::Kind;
  std::vector<Candidate> candidates;
  const std::pair<const char*, std::pair<std::string, K>> byID[] = {
      {"Application Support", {id, K::applicationSupport}},
      {"Caches", {id, K::caches}},
      {"Preferences", {id + ".plist", K::preferences}},
      {"Containers", {id, K::containers}},
      {"Saved Application State", {id + ".savedState", K::savedState}},
      {"HTTPStorages", {id, K::webData}},
      {"HTTPStorages", {id + ".binarycookies", K::webData}},
      {"WebKit", {id, K::webData}},
      {"Cookies", {id + ".binarycookies", K::webData}},
      {"Logs", {id, K::logs}},
      {"Application Scripts", {id, K::scripts}},
  };
  for (const auto& [folder, entry] : byID)
    candidates.push_back({library / folder / entry.first, entry.second, false, true});
  // Names too general to point to one app's folder. The conditions below also drop short names,
  // counted in visible characters, and those with a slash or a leading dot, which could lead to
  // another folder.
  static const std::unordered_set<std::string> notNames{"Utilities", "Support", "Library", "Application", "Documents"};
  if (graphemeCount(name) >= 5 && !notNames.contains(name) && name.find('/') == std::string::npos &&
      !name.starts_with('.'))
    for (const auto& [folder, kind] :
         {std::pair{"Application Support", K::applicationSupport}, {"Caches", K::caches}, {"Logs", K::logs}})
      candidates.push_back({library / folder / name, kind, true, false});
  // These file names can't be derived in full from the identifier, so the folders are listed and
  // each match is judged for its tick.
  for (const auto& [folder, kind] : {std::pair{"Preferences/ByHost", K::preferences},
                                     {"LaunchAgents", K::launchAgents},
                                     {"Group Containers", K::groupContainers}})
    for (const auto& entry : matchingEntries(library / folder, id))
      candidates.push_back({entry, kind, false, tickedByDefault(entry.filename().string(), id, ".plist", false)});

  std::vector<UninstallItem> leftovers;
  std::unordered_set<std::string> taken;
  for (const auto& c : candidates) {
    // Existence is tested first, so absent paths aren't recorded. When the app's name equals its
    // identifier, the same path comes up twice; the earlier, ticked identifier match is kept.
    if (!fs::exists(c.path, ec) || !taken.insert(c.path.string()).second) continue;
    leftovers.push_back(UninstallItem{c.path.string(), c.kind, allocatedSize(c.path), c.byName, c.ticked && !c.byName});
  }
  // Stable, so equal sizes stay in candidate order. The app itself is put in front afterwards,
  // whatever its size.
  std::stable_sort(leftovers.begin(), leftovers.end(),
                   [](const UninstallItem& a, const UninstallItem& b) { return a.size > b.size; });
  UninstallPlan plan{name, id, app.string(), {}};
  plan.items.push_back(UninstallItem{app.string(), K::app, allocatedSize(app), false, true});
  plan.items.insert(plan.items.end(), leftovers.begin(), leftovers.end());
  return plan;
}

}  // namespace ombrelith::storage

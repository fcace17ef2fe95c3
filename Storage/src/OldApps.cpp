/*
 * Finds two kinds of cleanup candidates: older duplicate copies of an app, and entries in the home
 * Library whose app is gone. oldCopies walks the copy folders, adds loose copies named by the
 * registry, groups bundles by copyKey and picks one copy per group to keep. leftovers first
 * collects marks of what is installed or running, then tests the entries of each Library place
 * against them and measures those that pass. isRemovableCopy and isLeftover judge a single path
 * afresh from the disk and the environment, not from an earlier list. Doubt counts against
 * listing: unreadable, linked, in-use or recently changed items drop out.
 */
#include "Storage/OldApps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>

#include "Core/Foundation/Paths.h"
#include "Core/Foundation/TextCompare.h"
#include "Core/Foundation/UnicodeText.h"
#include "Core/Foundation/UniqueFd.h"
#include "Storage/ProjectSpace.h"

namespace ombrelith::storage {

namespace fs = std::filesystem;
using core::unicode::lowercased;

namespace {

// The entry names of a folder in listing order; none when it cannot be
// listed completely.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  // readdir returns null both at the end and on an error, so errno must be zero beforehand for the
  // two to be told apart.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  // Read errno before closedir, which may overwrite it.
  const bool failed = errno != 0;
  ::closedir(dir);
  // A partial list would look like a complete one to the callers, so the names gathered before the
  // failure are dropped.
  if (failed) out.clear();
  return out;
}

// missing stands for any failed lstat, so an entry that exists but may not be inspected lands
// there too.
enum class EntryType { missing, link, directory, other };

EntryType entryType(const fs::path& path) {
  struct stat s {};
  // lstat looks at the entry itself; with stat, a link to a folder would be reported as a
  // directory and then walked.
  if (::lstat(path.c_str(), &s) != 0) return EntryType::missing;
  if (S_ISLNK(s.st_mode)) return EntryType::link;
  if (S_ISDIR(s.st_mode)) return EntryType::directory;
  return EntryType::other;
}

// The extension without its dot, as a file URL names it ("" for "foo." and
// for names that begin with their only dot).
std::string extensionOf(const fs::path& path) {
  const std::string ext = path.extension().string();
  // "foo." has the extension ".", whose size is 1, so it gives an empty result just as a name
  // without a dot does.
  return ext.size() > 1 ? ext.substr(1) : std::string{};
}

// The path as a file URL's path gives it: no trailing "/".
std::string urlPath(const fs::path& path) {
  // The loop stops at one character, so the root path "/" stays as it is.
  std::string s = path.string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Keeps empty pieces: "a//b" gives "a", "" and "b", and an empty text gives one empty piece. The
// pieces are views into the given text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> out;
  for (std::size_t start = 0;;) {
    const auto next = text.find(separator, start);
    out.push_back(text.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start));
    if (next == std::string_view::npos) return out;
    start = next + 1;
  }
}

// Starting value for Facts::newest. It lies so far back that the first real timestamp passed to
// fold replaces it.
core::Date distantPast() { return core::dateFromReference(-63'114'076'800.0); }

// Joins seconds and nanoseconds into one fraction: 10 s and 500,000,000 ns become 10.5 before the
// change to the reference clock.
core::Date dateOf(const statx_timestamp& t) {
  return core::ReferenceClock::fromUnixSeconds(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

struct ItemValues {
  bool isRegular = false;
  std::uint64_t allocated = 0;
  core::Date modified;
  std::optional<core::Date> created;  // where the file system keeps it
};

// Reads type, space and dates in one call. A failed call gives no values at all, which facts()
// treats as a reason to leave the whole entry unmeasured.
std::optional<ItemValues> itemValues(const fs::path& path) {
  struct statx s {};
  // A link is measured as itself and not as its target, and the look-up does not trigger an
  // automount.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_BLOCKS | STATX_MTIME | STATX_BTIME, &s) != 0)
    return std::nullopt;
  ItemValues v;
  v.isRegular = S_ISREG(s.stx_mode);
  // stx_blocks counts units of 512 bytes whatever the file system's own block size, so 8 blocks
  // are 4096 bytes. This is the space taken on disk, which for a sparse file is less than its
  // length.
  v.allocated = static_cast<std::uint64_t>(s.stx_blocks) * 512;
  v.modified = dateOf(s.stx_mtime);
  // The kernel sets this bit in the returned mask when it supplied a creation time; otherwise
  // stx_btime holds nothing usable.
  if (s.stx_mask & STATX_BTIME) v.created = dateOf(s.stx_btime);
  return v;
}

// Dates count for every kind of item, folders and links included, while size and file count grow
// for regular files alone.
void fold(OldApps::Facts& facts, const ItemValues& v) {
  facts.newest = std::max(facts.newest, v.modified);
  // A file copied today may carry a modification date from years ago; its creation date still
  // makes the entry recent.
  if (v.created) facts.newest = std::max(facts.newest, *v.created);
  if (v.isRegular) {
    facts.size += v.allocated;
    ++facts.fileCount;
  }
}

// Folders with these extensions are not searched for apps by bundles(). The entries must be lower
// case, since they are compared with a lowercased extension.
const std::array<std::string_view, 6>& unwalkedExtensions() {
  static const std::array<std::string_view, 6> table{"framework", "bundle", "plugin", "appex", "xpc", "kext"};
  return table;
}

}  // namespace

OldAppsEnvironment OldAppsEnvironment::live(std::vector<core::RecordedApp> recordedApps,
                                            std::function<std::vector<fs::path>(const std::string&)> registry,
                                            core::Date now) {
  const fs::path home = core::homeDirectory();
  OldAppsEnvironment e;
  e.home = home;
  // Wider than copyFolders: an app in any of these proves that it is installed, but duplicates are
  // looked for in the copy folders alone.
  e.installedFolders = {"/Applications", home / "Applications", "/System/Applications", "/opt/homebrew/Caskroom"};
  // The order matters. When versions tie, keptCopy prefers the copy in the earlier folder.
  e.copyFolders = {"/Applications", home / "Applications"};
  // These are not walked. They limit which of the registry's copies oldCopies and isRemovableCopy
  // accept.
  e.looseCopyFolders = {home / "Downloads", home / "Desktop"};
  e.backgroundFolders = {home / "Library/LaunchAgents", "/Library/LaunchAgents", "/Library/LaunchDaemons",
                         "/Library/PrivilegedHelperTools"};
  e.launchServicesCopies = std::move(registry);
  // Stored as a function, so each scan or single check asks again instead of reusing a list taken
  // when the environment was built.
  e.inUsePaths = [] { return OpenFiles::inUsePaths(); };
  e.recordedApps = std::move(recordedApps);
  e.now = now;
  return e;
}

// The callers use the sign alone: above zero means that a is the higher version, zero that they
// are equal.
int OldApps::compareNumeric(std::string_view a, std::string_view b) { return core::compareNumericText(a, b); }

// Two missing versions count as the same and one missing version as different. Build numbers are
// not compared, so copies that differ only in build are the same version here.
bool OldAppCopy::isSameVersion() const {
  if (!version && !keptVersion) return true;
  if (!version || !keptVersion) return false;
  return OldApps::compareNumeric(*version, *keptVersion) == 0;
}

std::optional<PlistDictionary> OldApps::infoPlist(const fs::path& bundle) {
  return readPlistDictionary(bundle / "Contents/Info.plist");
}

// Accepts a path only if it ends in .app in any letter case, is not a link, and has a non-empty
// Info.plist with a well-formed bundle identifier. Otherwise there is no bundle, and callers skip
// the path.
std::optional<OldApps::AppBundle> OldApps::AppBundle::read(const fs::path& url) {
  if (core::unicode::asciiLowercased(extensionOf(url)) != "app") return std::nullopt;
  // A link would show the same bundle under a second path and make it look like a duplicate of
  // itself.
  if (entryType(url) == EntryType::link) return std::nullopt;
  const auto info = infoPlist(url);
  if (!info || info->empty()) return std::nullopt;
  const auto id = info->text("CFBundleIdentifier");
  if (!id || !isBundleIdentifier(*id)) return std::nullopt;
  AppBundle b;
  // Stored without a trailing slash, because later steps compare paths as text and append "/" for
  // prefix tests.
  b.path = urlPath(url);
  b.bundleID = *id;
  b.fileName = fs::path(b.path).stem().string();
  // The name falls back from CFBundleName to CFBundleDisplayName and then to the file name, so
  // "/Applications/Foo.app" without either key is named "Foo".
  b.name = info->text("CFBundleName").value_or(info->text("CFBundleDisplayName").value_or(b.fileName));
  b.executable = info->text("CFBundleExecutable");
  b.version = info->text("CFBundleShortVersionString");
  b.build = info->text("CFBundleVersion");
  return b;
}

// Two bundles are copies of one app when identifier, name and executable agree, ignoring case.
// Version and build stay out of the key, since they are what tells the copies apart.
std::string OldApps::AppBundle::copyKey() const {
  return lowercased(bundleID) + "|" + lowercased(name) + "|" + lowercased(executable.value_or(""));
}

// The depth counts levels of subfolders: with 3, an app at folder/a/b/c/X.app is found and one a
// level deeper is not.
std::vector<OldApps::AppBundle> OldApps::bundles(const fs::path& folder, int depth) {
  std::vector<AppBundle> out;
  for (const auto& name : listing(folder)) {
    if (name.starts_with('.')) continue;
    const fs::path entry = folder / name;
    const std::string ext = core::unicode::asciiLowercased(extensionOf(entry));
    if (ext == "app") {
      if (auto bundle = AppBundle::read(entry)) out.push_back(std::move(*bundle));
      // An .app folder is not entered even when it could not be read as a bundle, so apps nested
      // inside it are not reported.
      continue;
    }
    if (depth < 1) continue;
    if (!ext.empty() &&
        std::find(unwalkedExtensions().begin(), unwalkedExtensions().end(), ext) != unwalkedExtensions().end())
      continue;
    // entryType does not follow links, so a linked folder is skipped and the walk cannot run in
    // circles.
    if (entryType(entry) == EntryType::directory) {
      auto inner = bundles(entry, depth - 1);
      out.insert(out.end(), std::make_move_iterator(inner.begin()), std::make_move_iterator(inner.end()));
    }
  }
  return out;
}

// The loop leaves out the last component, so a path may itself end in .app: "/Applications/A.app"
// passes, "/Applications/A.app/Contents/B.app" does not.
bool OldApps::isInside(std::string_view path, const std::vector<fs::path>& folders) {
  std::vector<std::string_view> pieces;
  for (auto piece : split(path, '/'))
    if (!piece.empty()) pieces.push_back(piece);
  // A bundle nested in another app belongs to that app.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
    if (lowercased(pieces[i]).ends_with(".app")) return false;
  // The added "/" keeps "/Applications2/A.app" from matching "/Applications". The folder itself
  // does not count as inside.
  return std::any_of(folders.begin(), folders.end(),
                     [&](const fs::path& folder) { return path.starts_with(urlPath(folder) + "/"); });
}

// True when a used path is this path or lies below it, ignoring case.
// "/Applications/A.app/Contents/MacOS/A" puts "/Applications/A.app" in use, but not
// "/Applications/A.ap".
bool OldApps::isInUse(std::string_view path, const std::vector<std::string>& inUsePaths) {
  const std::string p = lowercased(path);
  return std::any_of(inUsePaths.begin(), inUsePaths.end(), [&](const std::string& used) {
    const std::string u = lowercased(used);
    return u == p || u.starts_with(p + "/");
  });
}

// Compares versions first and falls back to builds on a tie: 2.0 (7) is newer than 2.0 (5). A
// bundle with a version beats one without. The result is false in both directions for equal
// bundles, which keptCopy relies on to recognise a tie.
bool OldApps::isNewer(const AppBundle& a, const AppBundle& b) {
  if (a.version && !b.version) return true;
  if (b.version && !a.version) return false;
  if (a.version && b.version) {
    const int c = compareNumeric(*a.version, *b.version);
    if (c != 0) return c > 0;
  }
  // This also covers two bundles that both lack a build, so neither counts as newer.
  if (!a.build) return false;
  if (!b.build) return true;
  return compareNumeric(*a.build, *b.build) > 0;
}

bool OldApps::isIgnoredID(std::string_view id) {
  // Entries must be lower case, as they are matched against a lowercased identifier. Keep the
  // array size equal to the number of entries: a spare slot would be an empty prefix, which
  // matches every identifier. An entry without a final dot also matches longer labels, so
  // "com.github.electron" covers "com.github.electronfoo".
  static const std::array<std::string_view, 34> prefixes{
      "com.apple.", "apple.", "group.", "systemgroup.", "icloud.",
      // The update framework's own files.
      "org.sparkle-project.", "com.crashlytics", "io.sentry.", "com.getsentry.", "com.plausiblelabs.", "net.hockeyapp.",
      "io.fabric.", "com.firebase.", "com.google.firebase.", "com.bugsnag.", "com.amplitude.", "com.mixpanel.",
      "com.segment.", "org.cocoapods.", "com.github.electron", "com.github.squirrel", "org.electronjs.",
      "org.chromium.", "org.python.", "com.oracle.", "net.java.", "org.openjdk.", "com.sun.", "org.llvm.", "org.swift.",
      "org.gnu.", "org.nodejs.", "sh.brew.", "org.homebrew."};
  const std::string lower = lowercased(id);
  return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view p) { return lower.starts_with(p); });
}

namespace {

// Identifiers that name a toolkit or a template rather than an app.
bool isGenericOrPlaceholder(const std::string& lowerID) {
  // These must match in full, while the placeholders below match as prefixes. Both expect an
  // identifier that is already lowercased.
  static const std::array<std::string_view, 5> generic{"com.github.electron", "org.nwjs.nwjs", "com.tauri.dev",
                                                       "com.electron.app", "com.electron.nativefier"};
  static const std::array<std::string_view, 3> placeholders{"com.example.", "com.yourcompany.", "org.example."};
  return std::find(generic.begin(), generic.end(), lowerID) != generic.end() ||
         std::any_of(placeholders.begin(), placeholders.end(),
                     [&](std::string_view p) { return lowerID.starts_with(p); });
}

// The position of the first folder holding the path. The size of the list stands for no match, so
// such a path ranks behind those in a listed folder.
std::size_t folderIndex(const std::string& path, const std::vector<fs::path>& folders) {
  for (std::size_t i = 0; i < folders.size(); ++i)
    if (path.starts_with(urlPath(folders[i]) + "/")) return i;
  return folders.size();
}

std::vector<fs::path> concatenated(const std::vector<fs::path>& a, const std::vector<fs::path>& b) {
  std::vector<fs::path> out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

// Picks the newest copy. Ties go to the earlier copy folder, then to the shorter path, then to the
// path that sorts first. With equal versions, "/Applications/A.app" (index 0) wins over the copy
// in the home Applications folder (index 1).
std::optional<OldApps::AppBundle> OldApps::keptCopy(const std::vector<AppBundle>& members,
                                                    const std::vector<fs::path>& copyFolders) {
  if (members.empty()) return std::nullopt;
  const AppBundle* choice = &members.front();
  for (std::size_t i = 1; i < members.size(); ++i) {
    const AppBundle& candidate = members[i];
    if (isNewer(candidate, *choice)) {
      choice = &candidate;
      continue;
    }
    // Past this line neither copy is newer than the other, so the places and paths decide.
    if (isNewer(*choice, candidate)) continue;
    const std::size_t a = folderIndex(choice->path, copyFolders), b = folderIndex(candidate.path, copyFolders);
    if (a != b) {
      if (b < a) choice = &candidate;
      continue;
    }
    if (choice->path.size() != candidate.path.size()) {
      if (candidate.path.size() < choice->path.size()) choice = &candidate;
      continue;
    }
    if (candidate.path < choice->path) choice = &candidate;
  }
  return *choice;
}

std::vector<OldAppCopy> OldApps::oldCopies(const OldAppsEnvironment& env) {
  // Taken once, so that every group in this pass is judged against the same list of used paths.
  const std::vector<std::string> inUse = env.inUsePaths ? env.inUsePaths() : std::vector<std::string>{};
  std::vector<AppBundle> found;
  for (const auto& folder : env.copyFolders) {
    auto more = bundles(folder, 3);
    found.insert(found.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  // Loose copies come only from the registry, and only for apps that also
  // have a copy in the copy folders.
  std::vector<std::string> ids;
  for (const auto& b : found)
    if (std::find(ids.begin(), ids.end(), b.bundleID) == ids.end()) ids.push_back(b.bundleID);
  const auto searched = concatenated(env.copyFolders, env.looseCopyFolders);
  if (env.launchServicesCopies)
    for (const auto& id : ids)
      for (const auto& url : env.launchServicesCopies(id))
        if (isInside(urlPath(url), searched))
          if (auto bundle = AppBundle::read(url)) found.push_back(std::move(*bundle));

  // The registry can return a copy that the folder walk already found. Without this check by path,
  // a single bundle would form a group of two.
  std::unordered_set<std::string> seen;
  std::vector<std::string> keyOrder;
  std::map<std::string, std::vector<AppBundle>> groups;
  for (auto& b : found) {
    if (!seen.insert(b.path).second) continue;
    const std::string lowerID = lowercased(b.bundleID);
    if (isIgnoredID(lowerID) || isGenericOrPlaceholder(lowerID)) continue;
    // The key must be built before the bundle is moved into its group.
    const std::string key = b.copyKey();
    auto& group = groups[key];
    if (group.empty()) keyOrder.push_back(key);
    group.push_back(std::move(b));
  }

  std::vector<OldAppCopy> out;
  for (const auto& key : keyOrder) {
    const auto& members = groups[key];
    if (members.size() < 2) continue;
    // These pointers refer to elements of the group's vector, which does not change from here on.
    std::vector<const AppBundle*> running;
    std::vector<AppBundle> inCopyFolders;
    for (const auto& m : members) {
      if (isInUse(m.path, inUse)) running.push_back(&m);
      if (isInside(m.path, env.copyFolders)) inCopyFolders.push_back(m);
    }
    std::optional<AppBundle> kept;
    // With copies running, the newest of those is kept, even if a newer copy lies idle. With 2.0
    // running and 1.9 and 2.1 idle, 2.0 is kept and 1.9 alone is listed.
    if (!running.empty()) {
      const AppBundle* newest = running.front();
      for (const auto* m : running)
        if (isNewer(*m, *newest)) newest = m;
      kept = *newest;
    } else {
      kept = keptCopy(inCopyFolders, env.copyFolders);
      // Without a copy in the copy folders there is nothing to keep in place of the loose ones, so
      // the group is left alone.
      if (!kept) continue;
    }
    // A running copy outside the Applications folders protects the whole app.
    if (std::find(inCopyFolders.begin(), inCopyFolders.end(), *kept) == inCopyFolders.end()) continue;
    for (const auto& m : members) {
      // A copy newer than the kept one can occur when the kept one was chosen because it is
      // running; such a copy is not offered.
      if (m.path == kept->path || isInUse(m.path, inUse) || isNewer(m, *kept)) continue;
      out.push_back(OldAppCopy{m.path, m.bundleID, m.name, m.version, kept->path, kept->version,
                               AppLeftovers::allocatedSize(m.path)});
    }
  }
  // Largest first, with the path as a tie-break so that equal sizes come out in a fixed order.
  std::sort(out.begin(), out.end(), [](const OldAppCopy& a, const OldAppCopy& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.path < b.path;
  });
  return out;
}

// Reads both bundles again, so a kept copy that has since gone or turned into another app makes
// the answer false. The list of used paths is fetched last, after the other checks have passed.
bool OldApps::isRemovableCopy(const std::string& path, const std::string& keptPath, const OldAppsEnvironment& env) {
  if (path == keptPath) return false;
  const auto copy = AppBundle::read(path);
  const auto kept = AppBundle::read(keptPath);
  if (!copy || !kept) return false;
  if (copy->copyKey() != kept->copyKey()) return false;
  if (isIgnoredID(lowercased(copy->bundleID))) return false;
  if (isNewer(*copy, *kept)) return false;
  if (!isInside(copy->path, concatenated(env.copyFolders, env.looseCopyFolders))) return false;
  const std::vector<std::string> inUse = env.inUsePaths ? env.inUsePaths() : std::vector<std::string>{};
  return !isInUse(copy->path, inUse);
}

// Leftovers of removed apps.

namespace {

using Place = OldApps::LeftoverPlace;

// The places that leftovers scans, isLeftover accepts and cleanupScope covers. A place left out
// here would be absent from all three.
constexpr std::array<Place, OldApps::leftoverPlaceCount> allPlaces{
    Place::applicationSupport, Place::caches,  Place::logs,       Place::webKit,
    Place::httpStorages,       Place::cookies, Place::savedState, Place::preferences,
    Place::preferencesByHost};

// Places where an entry may be named after the app, like "Foo", instead of by its identifier.
// Elsewhere leftover() rejects an owner that is not a reverse-domain name.
bool ownerByName(Place place) {
  return place == Place::applicationSupport || place == Place::caches || place == Place::logs;
}

// The ending an entry carries after its owner in a place.
std::string_view ownEnding(Place place) {
  switch (place) {
    case Place::httpStorages:
    case Place::cookies:
      return ".binarycookies";
    case Place::savedState:
      return ".savedState";
    case Place::preferences:
    case Place::preferencesByHost:
      return ".plist";
    default:
      return "";
  }
}

// Accepts 8 to 36 hex digits and hyphens; 36 is the length of a UUID written with hyphens. The
// form is not checked further, so twelve plain hex digits pass as well.
bool isHostIdentifier(std::string_view text) {
  if (text.size() < 8 || text.size() > 36) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-'; });
}

// Built through urlPath, so isLeftover can compare it as text with the parent of a path.
std::string placeFolder(const fs::path& home, Place place) {
  return urlPath(home / "Library" / OldApps::folder(place));
}

}  // namespace

// The names are relative to the home Library. ByHost lies inside Preferences, but counts as a
// place of its own.
std::string_view OldApps::folder(LeftoverPlace place) {
  switch (place) {
    case Place::applicationSupport:
      return "Application Support";
    case Place::caches:
      return "Caches";
    case Place::logs:
      return "Logs";
    case Place::webKit:
      return "WebKit";
    case Place::httpStorages:
      return "HTTPStorages";
    case Place::cookies:
      return "Cookies";
    case Place::savedState:
      return "Saved Application State";
    case Place::preferences:
      return "Preferences";
    case Place::preferencesByHost:
      return "Preferences/ByHost";
  }
  return "";
}

UninstallItem::Kind OldApps::kind(LeftoverPlace place) {
  using K = UninstallItem::Kind;
  switch (place) {
    case Place::applicationSupport:
      return K::applicationSupport;
    case Place::caches:
      return K::caches;
    case Place::logs:
      return K::logs;
    case Place::webKit:
    case Place::httpStorages:
    case Place::cookies:
      return K::webData;
    case Place::savedState:
      return K::savedState;
    case Place::preferences:
    case Place::preferencesByHost:
      return K::preferences;
  }
  return K::applicationSupport;
}

// Derives from an entry's name the identifier or app name it belongs to. A name that lacks the
// form its place requires has no owner and is passed over.
std::optional<std::string> OldApps::owner(std::string_view name, LeftoverPlace place) {
  // Since the endings below begin with a dot, this also rejects a name that consists of the ending
  // alone, so stripping cannot leave an empty owner.
  if (name.starts_with('.') || name.find('/') != std::string_view::npos) return std::nullopt;
  const auto without = [&](std::string_view ending) -> std::optional<std::string> {
    if (!name.ends_with(ending)) return std::nullopt;
    return std::string(name.substr(0, name.size() - ending.size()));
  };
  switch (place) {
    case Place::applicationSupport:
    case Place::caches:
    case Place::logs:
    case Place::webKit:
      return std::string(name);
    case Place::httpStorages:
      // Entries here occur with and without the ending, so a name without it is taken whole; for
      // cookies below, the ending is required.
      return without(".binarycookies").value_or(std::string(name));
    case Place::cookies:
      return without(".binarycookies");
    case Place::savedState:
      return without(".savedState");
    case Place::preferences:
      return without(".plist");
    case Place::preferencesByHost: {
      const auto rest = without(".plist");
      if (!rest) return std::nullopt;
      // The host part follows the last dot: "com.foo.app.12345678-ABCD.plist" loses ".plist", then
      // "12345678-ABCD" passes as a host identifier and "com.foo.app" remains.
      const auto dot = rest->rfind('.');
      if (dot == std::string::npos || !isHostIdentifier(std::string_view(*rest).substr(dot + 1))) return std::nullopt;
      return rest->substr(0, dot);
    }
  }
  return std::nullopt;
}

// Stricter than a valid bundle identifier: it needs at least three labels and a known first label
// in lower case. "com.foo.app" passes this part, "com.foo" and "Foo.bar.app" do not. leftover()
// treats owners that fail as app names.
bool OldApps::isReverseDNS(std::string_view text) {
  static const std::unordered_set<std::string_view> firstLabels{
      "com", "org", "net", "io", "co", "app", "dev", "ai", "me", "de",  "fr",   "uk",  "jp", "cn",
      "ch",  "nl",  "se",  "no", "fi", "dk",  "us",  "ca", "au", "nz",  "ru",   "pl",  "it", "es",
      "cz",  "at",  "be",  "eu", "tv", "cc",  "ly",  "sh", "so", "xyz", "info", "tech"};
  if (!isBundleIdentifier(text)) return false;
  const auto labels = split(text, '.');
  if (labels.size() < 3 || !firstLabels.contains(labels.front())) return false;
  // A label that begins with a number reads as a version or a name, not a
  // vendor's reverse domain.
  return std::none_of(labels.begin() + 1, labels.end(),
                      [](std::string_view label) { return core::unicode::lengthBeforeNumber(label) == 0; });
}

// The first two labels in lower case, so "com.Foo.App.Helper" gives "com.foo". One installed
// identifier of a family is enough to hold back leftovers of the whole family.
std::optional<std::string> OldApps::family(std::string_view identifier) {
  const auto pieces = split(identifier, '.');
  if (pieces.size() < 2) return std::nullopt;
  return lowercased(std::string(pieces[0]) + "." + std::string(pieces[1]));
}

// Collects identifiers of helpers and plug-ins directly inside the listed folders, without going
// deeper. It reads Info.plist itself because AppBundle::read would refuse extensions other than
// app. A folder that does not exist simply lists nothing.
std::vector<std::string> OldApps::nestedBundleIDs(const fs::path& bundle) {
  static const std::array<std::string_view, 7> folders{
      "Library/LoginItems", "Library/LaunchServices", "Helpers", "XPCServices", "PlugIns", "Frameworks", "MacOS"};
  static const std::array<std::string_view, 5> extensions{"app", "xpc", "appex", "bundle", "plugin"};
  std::vector<std::string> out;
  for (const auto folderName : folders) {
    const fs::path folderPath = bundle / "Contents" / folderName;
    for (const auto& name : listing(folderPath)) {
      const fs::path entry = folderPath / name;
      const std::string ext = core::unicode::asciiLowercased(extensionOf(entry));
      if (std::find(extensions.begin(), extensions.end(), ext) == extensions.end()) continue;
      if (const auto info = infoPlist(entry))
        if (auto id = info->text("CFBundleIdentifier")) out.push_back(std::move(*id));
    }
  }
  return out;
}

// Gathers lowercased identifiers, families and names of what is installed, set up to run in the
// background or running now. leftover() drops an entry on a match, so adding a source here can
// only make it more cautious.
OldApps::InstalledMarks OldApps::installedMarks(const OldAppsEnvironment& env,
                                                const std::vector<std::string>& inUsePaths) {
  InstalledMarks marks;
  const auto addIdentifier = [&](const std::string& id) {
    const std::string lower = lowercased(id);
    marks.identifiers.insert(lower);
    if (auto f = family(lower)) marks.families.insert(std::move(*f));
  };
  const auto addBundle = [&](const AppBundle& b) {
    addIdentifier(b.bundleID);
    marks.names.insert(lowercased(b.name));
    marks.names.insert(lowercased(b.fileName));
  };
  for (const auto& folder : env.installedFolders)
    for (const auto& b : bundles(folder, 3)) {
      addBundle(b);
      for (const auto& nested : nestedBundleIDs(b.path)) addIdentifier(nested);
    }
  for (const auto& folder : env.backgroundFolders)
    for (std::string name : listing(folder)) {
      // Removes the six characters of ".plist". Files without that ending keep their full name.
      if (name.ends_with(".plist")) name.resize(name.size() - 6);
      // A name without a dot cannot be a reverse-domain identifier and would add nothing of use.
      if (name.find('.') != std::string::npos) addIdentifier(name);
    }
  for (const auto& path : inUsePaths) {
    // ASCII lowercasing keeps the length, so an offset found in lower is valid in path. Full
    // Unicode lowercasing could shift it.
    const std::string lower = core::unicode::asciiLowercased(path);
    // The first match gives the outermost app: in "/x/A.app/Contents/MacOS/A" it is at 4, and the
    // first 8 characters are "/x/A.app". This way apps running from outside the installed folders
    // leave marks too.
    const auto at = lower.find(".app/");
    if (at == std::string::npos) continue;
    // The bundle itself, without the slash that follows it.
    if (auto b = AppBundle::read(path.substr(0, at + 4))) addBundle(*b);
  }
  return marks;
}

// Identifiers with evidence of belonging to an app: those recorded as apps and those with saved
// window state. The state counts even when the app itself was not recorded.
std::unordered_set<std::string> OldApps::knownAppIDs(const OldAppsEnvironment& env, const fs::path& library) {
  std::unordered_set<std::string> ids;
  for (const auto& app : env.recordedApps)
    if (app.isApp) ids.insert(lowercased(app.bundleID));
  constexpr std::string_view ending = ".savedState";
  for (const auto& name : listing(library / "Saved Application State"))
    if (!name.starts_with('.') && name.find('/') == std::string::npos && name.ends_with(ending))
      ids.insert(lowercased(std::string_view(name).substr(0, name.size() - ending.size())));
  return ids;
}

// The second kind of evidence, used when knownAppIDs lacks the identifier. The owner must keep its
// original case here, since it becomes part of a file name.
bool OldApps::preferencesRecordWindows(const std::string& owner, const fs::path& library) {
  const fs::path file = library / ("Preferences/" + owner + ".plist");
  if (entryType(file) == EntryType::link) return false;
  const auto dictionary = readPlistDictionary(file);
  if (!dictionary) return false;
  // Window frames are written only by an app that showed windows.
  return dictionary->anyKeyBeginsWith("NSWindow Frame") || dictionary->anyKeyBeginsWith("NSSplitView Subview Frames");
}

// Sums up an entry and everything below it, or gives nothing if a part cannot be read. The entry's
// own dates and size are folded in first.
std::optional<OldApps::Facts> OldApps::facts(const fs::path& entry) {
  Facts facts;
  facts.newest = distantPast();
  const auto own = itemValues(entry);
  if (!own) return std::nullopt;
  fold(facts, *own);
  if (own->isRegular) return facts;

  // listing() returns no names both for an empty folder and for one it cannot read. Opening the
  // folder first tells them apart, and also turns away entries that are neither a file nor a
  // folder.
  if (const core::UniqueFd folder(::open(entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); !folder) {
    return std::nullopt;
  }
  auto names = listing(entry);
  // The contents are a short sample: up to four visible names in sorted order. Hidden items are
  // left out here but still count in the size and dates below.
  std::erase_if(names, [](const std::string& n) { return n.starts_with('.'); });
  std::sort(names.begin(), names.end());
  if (names.size() > 4) names.resize(4);
  facts.contents = std::move(names);

  // Everything below, hidden items included; one item that cannot be read
  // leaves the entry unmeasured, so a partly read folder is never called old.
  std::error_code ec;
  // With no options set, linked folders are not entered, and a folder without read permission is
  // an error instead of being skipped silently.
  fs::recursive_directory_iterator it(entry, fs::directory_options::none, ec);
  if (ec) return std::nullopt;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const auto values = itemValues(it->path());
    if (!values) return std::nullopt;
    fold(facts, *values);
  }
  // A failed increment can leave the iterator at its end, which finishes the loop before the check
  // inside it runs.
  if (ec) return std::nullopt;
  return facts;
}

// Decides on one entry, from cheap tests on its name to the costly measuring of its contents. The
// owner is either an identifier or an app name, and each form needs its own proof that an app once
// existed and is gone. Failing any test means the entry is not a leftover.
std::optional<AppSupportLeftover> OldApps::leftover(const fs::path& entry, LeftoverPlace place,
                                                    const OldAppsEnvironment& env, const InstalledMarks& marks,
                                                    const std::vector<std::string>& inUsePaths,
                                                    const std::unordered_set<std::string>& knownIDs) {
  const std::string name = entry.filename().string();
  const auto ownerName = owner(name, place);
  if (!ownerName) return std::nullopt;
  const std::string lowerOwner = lowercased(*ownerName);
  if (isIgnoredID(lowerOwner)) return std::nullopt;
  if (entryType(entry) == EntryType::link) return std::nullopt;
  // Without a registry this is false, and the decision rests on the other marks.
  const auto registryKnows = [&](const std::string& id) {
    return env.launchServicesCopies && !env.launchServicesCopies(id).empty();
  };

  std::optional<std::string> appName;
  bool byName = false;
  if (isReverseDNS(*ownerName)) {
    if (marks.identifiers.contains(lowerOwner)) return std::nullopt;
    // Another installed app of the same family may share this data, so "com.foo.old" stays out
    // while "com.foo.new" is installed.
    const auto ownerFamily = family(lowerOwner);
    if (!ownerFamily || marks.families.contains(*ownerFamily)) return std::nullopt;
    if (registryKnows(*ownerName)) return std::nullopt;
    for (const auto& app : env.recordedApps)
      if (lowercased(app.bundleID) == lowerOwner) {
        appName = app.name;
        break;
      }
    // Being absent is not enough: the identifier could belong to a tool or a library. There must
    // be a recorded app, saved window state or window frames in its preferences.
    if (!knownIDs.contains(lowerOwner) && !preferencesRecordWindows(*ownerName, env.home / "Library"))
      return std::nullopt;
    // The app may live on under a new identifier, so a recorded name that is still installed also
    // rules the entry out.
    if (appName && marks.names.contains(lowercased(*appName))) return std::nullopt;
  } else {
    if (!ownerByName(place)) return std::nullopt;
    static const std::unordered_set<std::string_view> notNames{"Utilities", "Support", "Library", "Application",
                                                               "Documents"};
    // Short and general names say too little about who owns a folder. The length counts characters
    // as a reader sees them, not bytes.
    if (graphemeCount(*ownerName) < 5 || notNames.contains(*ownerName) || ownerName->starts_with('.'))
      return std::nullopt;
    if (marks.names.contains(lowerOwner)) return std::nullopt;
    // The name must match a recorded app exactly, case included. That record supplies the
    // identifier for the same checks as in the first branch.
    const auto app = std::find_if(env.recordedApps.begin(), env.recordedApps.end(),
                                  [&](const core::RecordedApp& a) { return a.isApp && a.name == *ownerName; });
    if (app == env.recordedApps.end()) return std::nullopt;
    const std::string lowerID = lowercased(app->bundleID);
    if (isIgnoredID(lowerID) || marks.identifiers.contains(lowerID)) return std::nullopt;
    const auto appFamily = family(lowerID);
    if (!appFamily || marks.families.contains(*appFamily)) return std::nullopt;
    if (registryKnows(app->bundleID)) return std::nullopt;
    appName = app->name;
    byName = true;
  }

  // Tested before measuring, which may walk a large tree.
  if (isInUse(entry.string(), inUsePaths)) return std::nullopt;
  const auto measured = facts(entry);
  if (!measured) return std::nullopt;
  // The newest date found anywhere in the entry counts, so one recently changed file deep inside
  // keeps back the whole folder.
  if (core::toSeconds(core::durationBetween(measured->newest, env.now)) < env.minimumAge) return std::nullopt;
  return AppSupportLeftover{entry.string(),
                            kind(place),
                            *ownerName,
                            std::move(appName),
                            byName,
                            measured->size,
                            measured->newest,
                            measured->fileCount,
                            measured->contents,
                            AppLeftovers::tickedByDefault(name, *ownerName, ownEnding(place), byName)};
}

std::vector<AppSupportLeftover> OldApps::leftovers(const OldAppsEnvironment& env) {
  // One list of used paths serves both the marks and the test of each entry, so they cannot
  // disagree within a scan.
  const std::vector<std::string> inUse = env.inUsePaths ? env.inUsePaths() : std::vector<std::string>{};
  const auto marks = installedMarks(env, inUse);
  const auto known = knownAppIDs(env, env.home / "Library");
  std::vector<AppSupportLeftover> out;
  for (const Place place : allPlaces) {
    const fs::path folderPath = placeFolder(env.home, place);
    for (const auto& name : listing(folderPath))
      if (auto found = leftover(folderPath / name, place, env, marks, inUse, known)) out.push_back(std::move(*found));
  }
  std::sort(out.begin(), out.end(), [](const AppSupportLeftover& a, const AppSupportLeftover& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.path < b.path;
  });
  return out;
}

// Accepts only direct children of a place: "/Users/me/Library/Caches/com.foo.app" has the Caches
// folder as parent, while a file deeper inside matches no place. The marks are then rebuilt, so an
// app installed since the scan is noticed.
bool OldApps::isLeftover(const std::string& path, const OldAppsEnvironment& env) {
  const std::string p = urlPath(path);
  const auto slash = p.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string parent = p.substr(0, slash);
  const auto place = std::find_if(allPlaces.begin(), allPlaces.end(),
                                  [&](Place candidate) { return placeFolder(env.home, candidate) == parent; });
  if (place == allPlaces.end()) return false;
  const std::vector<std::string> inUse = env.inUsePaths ? env.inUsePaths() : std::vector<std::string>{};
  const auto marks = installedMarks(env, inUse);
  const auto known = knownAppIDs(env, env.home / "Library");
  return leftover(p, *place, env, marks, inUse, known).has_value();
}

// The Library places take the topLevel depth, in line with isLeftover, which accepts direct
// children alone. The app and loose-copy folders take anywhere, since bundles() also finds copies
// in subfolders.
CleanupScope OldApps::cleanupScope(const fs::path& home) {
  std::vector<fs::path> roots;
  for (const Place place : allPlaces) roots.push_back(home / "Library" / folder(place));
  CleanupScope scope(roots, CleanupScope::Depth::topLevel);
  scope.alternatives.emplace_back(std::vector<fs::path>{"/Applications", home / "Applications"},
                                  CleanupScope::Depth::anywhere);
  scope.alternatives.emplace_back(std::vector<fs::path>{home / "Downloads", home / "Desktop"},
                                  CleanupScope::Depth::anywhere);
  return scope;
}

}  // namespace ombrelith::storage

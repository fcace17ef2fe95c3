#pragma once

// Apps that are on disk more than once (which copy stays, which may go), and
// what apps that are gone left in the user's Library (support folders,
// caches, logs, web data, saved state, preferences), each with what the
// clean-up sheets need to word and re-check a row.
//
// App bundles, /Applications and ~/Library are macOS layouts: every folder is
// taken from the environment, so the rules run on fixture trees, and live on
// this system they find nothing. Nothing here changes the disk, reports an
// error or logs: what cannot be read is simply not listed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/RecordedApps.h"
#include "Storage/AppLeftovers.h"

namespace ombrelith::storage {

// Every input of one run of the old-apps and leftovers finders.
struct OldAppsEnvironment {
  std::filesystem::path home;
  std::vector<std::filesystem::path> installedFolders;
  // Where copies are searched; their order decides ties.
  std::vector<std::filesystem::path> copyFolders;
  // Where forgotten copies may lie; found only through the registry.
  std::vector<std::filesystem::path> looseCopyFolders;
  // Launch agents, daemons and helper tools.
  std::vector<std::filesystem::path> backgroundFolders;
  // Every copy of an app the system's app registry knows for an identifier.
  // Callable from any thread.
  std::function<std::vector<std::filesystem::path>(const std::string&)> launchServicesCopies;
  // Paths that running processes use. Callable from any thread.
  std::function<std::vector<std::string>()> inUsePaths;
  std::vector<core::RecordedApp> recordedApps;
  core::Date now;
  // Seconds a leftover must have been untouched.
  double minimumAge = 15'552'000;

  // The folders of this user's machine, processes' in-use paths from /proc,
  // and what the caller supplies.
  static OldAppsEnvironment live(std::vector<core::RecordedApp> recordedApps,
                                 std::function<std::vector<std::filesystem::path>(const std::string&)> registry,
                                 core::Date now);
};

struct OldAppCopy {
  std::string path;
  std::string bundleID;
  std::string name;
  std::optional<std::string> version;
  std::string keptPath;
  std::optional<std::string> keptVersion;
  std::uint64_t size = 0;

  // Both versions absent, or both present and equal in numeric order.
  bool isSameVersion() const;
  friend bool operator==(const OldAppCopy&, const OldAppCopy&) = default;
};
OMBRELITH_RECORD(OldAppCopy, path, bundleID, name, version, keptPath, keptVersion, size);

struct AppSupportLeftover {
  std::string path;
  UninstallItem::Kind kind = UninstallItem::Kind::applicationSupport;
  std::string owner;  // as read from the entry's name
  std::optional<std::string> appName;
  bool matchedByName = false;  // the owner is an app's name, not a bundle identifier
  std::uint64_t size = 0;
  core::Date lastChanged;
  std::int64_t fileCount = 0;
  std::vector<std::string> contents;  // at most four names
  // Whether the clean-up sheet ticks the row at first: a folder found only by
  // an app's name may belong to something else and waits for the user.
  bool tickedByDefault = true;
  friend bool operator==(const AppSupportLeftover&, const AppSupportLeftover&) = default;
};
OMBRELITH_RECORD(AppSupportLeftover, path, kind, owner, appName, matchedByName, size, lastChanged, fileCount, contents,
                 tickedByDefault);

struct OldApps {
  struct AppBundle {
    std::string path;
    std::string bundleID;  // case kept
    std::string name;      // CFBundleName, else CFBundleDisplayName, else the file name
    std::string fileName;  // Foo for Foo.app
    std::optional<std::string> executable;
    std::optional<std::string> version;
    std::optional<std::string> build;

    // An .app folder (not a link) whose Info.plist holds a valid identifier.
    static std::optional<AppBundle> read(const std::filesystem::path& url);
    // Identifier, name and executable, lower-cased and joined by "|": two
    // bundles are copies of one app exactly when these are equal.
    std::string copyKey() const;
    friend bool operator==(const AppBundle&, const AppBundle&) = default;
  };

  struct Facts {
    std::uint64_t size = 0;
    core::Date newest;
    std::int64_t fileCount = 0;
    std::vector<std::string> contents;
    friend bool operator==(const Facts&, const Facts&) = default;
  };

  enum class LeftoverPlace {
    applicationSupport,
    caches,
    logs,
    webKit,
    httpStorages,
    cookies,
    savedState,
    preferences,
    preferencesByHost
  };
  static constexpr std::size_t leftoverPlaceCount = 9;
  static std::string_view folder(LeftoverPlace place);  // below the Library folder
  static UninstallItem::Kind kind(LeftoverPlace place);

  struct InstalledMarks {
    std::unordered_set<std::string> identifiers;
    std::unordered_set<std::string> families;
    std::unordered_set<std::string> names;
  };

  // Shared building blocks.
  static std::optional<PlistDictionary> infoPlist(const std::filesystem::path& bundle);
  // Bundles directly in `folder` and up to `depth` folder levels below it,
  // never inside an app, a bundle-like folder or through a link.
  static std::vector<AppBundle> bundles(const std::filesystem::path& folder, int depth);
  static bool isInside(std::string_view path, const std::vector<std::filesystem::path>& folders);
  static bool isInUse(std::string_view path, const std::vector<std::string>& inUsePaths);
  static bool isNewer(const AppBundle& a, const AppBundle& b);
  // Identifiers of the system, of shared frameworks and of tools that are
  // never an app of their own.
  static bool isIgnoredID(std::string_view lowercasedID);
  // Text order with digit runs compared by value ("1.10" after "1.9").
  static int compareNumeric(std::string_view a, std::string_view b);

  // Old copies, largest first, equal sizes in path order.
  static std::vector<OldAppCopy> oldCopies(const OldAppsEnvironment& environment);
  static std::optional<AppBundle> keptCopy(const std::vector<AppBundle>& members,
                                           const std::vector<std::filesystem::path>& copyFolders);
  // The check right before a listed copy moves to the Trash.
  static bool isRemovableCopy(const std::string& path, const std::string& keptPath,
                              const OldAppsEnvironment& environment);

  // Leftovers of removed apps, largest first, equal sizes in path order.
  static std::vector<AppSupportLeftover> leftovers(const OldAppsEnvironment& environment);
  // The check right before a listed leftover moves to the Trash.
  static bool isLeftover(const std::string& path, const OldAppsEnvironment& environment);
  static CleanupScope cleanupScope(const std::filesystem::path& home);

  static std::optional<std::string> owner(std::string_view entryName, LeftoverPlace place);
  static bool isReverseDNS(std::string_view text);
  static std::optional<std::string> family(std::string_view identifier);
  static InstalledMarks installedMarks(const OldAppsEnvironment& environment,
                                       const std::vector<std::string>& inUsePaths);
  static std::vector<std::string> nestedBundleIDs(const std::filesystem::path& bundle);
  static std::unordered_set<std::string> knownAppIDs(const OldAppsEnvironment& environment,
                                                     const std::filesystem::path& library);
  static bool preferencesRecordWindows(const std::string& owner, const std::filesystem::path& library);
  static std::optional<Facts> facts(const std::filesystem::path& entry);
  static std::optional<AppSupportLeftover> leftover(const std::filesystem::path& entry, LeftoverPlace place,
                                                    const OldAppsEnvironment& environment, const InstalledMarks& marks,
                                                    const std::vector<std::string>& inUsePaths,
                                                    const std::unordered_set<std::string>& knownAppIDs);
};
OMBRELITH_RECORD(OldApps::AppBundle, path, bundleID, name, fileName, executable, version, build);

}  // namespace ombrelith::storage

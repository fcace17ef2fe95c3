#pragma once

// The rules that decide which app each process belongs to. Given the process
// readings of one pass, the running apps, the responsible process of each
// process and a way to read a bundle, they answer one identity per process:
// helpers go to the app responsible for them, that started them or whose
// bundle holds them; developer-tool processes to the tool that owns them;
// terminals get their own kind; the system's processes go to the system and
// other people's to one shared row. Pure functions.
//
// The facts of the operating system the rules lean on (which accounts and
// processes are the system's, which bundles belong to it) come in as
// `Conventions`, so the same rules serve whichever facts the caller has.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/ProcessReading.h"

namespace ombrelith::grouping {

// One app as the desktop lists it.
struct RunningApp {
  std::int32_t pid = 0;
  std::optional<std::string> bundleID;    // the app's identifier (its desktop id)
  std::string name;                       // shown to the user
  std::optional<std::string> bundlePath;  // the file that describes the app (its desktop file)
  bool isRegular = false;                 // an ordinary app that the desktop shows

  friend bool operator==(const RunningApp&, const RunningApp&) = default;
};
OMBRELITH_RECORD(RunningApp, pid, bundleID, name, bundlePath, isRegular);

// What one app description on disk says.
struct BundleInfo {
  std::string path;  // as it was asked for
  std::optional<std::string> bundleID;
  std::string name;  // chosen by AppResolution::appName

  friend bool operator==(const BundleInfo&, const BundleInfo&) = default;
};
OMBRELITH_RECORD(BundleInfo, path, bundleID, name);

struct AppResolution {
  // Files every process whose path holds `fragment` under the app `bundleID`.
  struct OwnedPath {
    std::string fragment;
    std::string bundleID;
    std::string name;
    std::string path;  // the owning app's usual bundle path

    friend bool operator==(const OwnedPath&, const OwnedPath&) = default;
  };

  // Tried in order: simulator and device-support processes of the developer tools.
  static const std::array<OwnedPath, 3>& ownedPaths();

  // The identifiers of terminal apps: identities built from them have the
  // kind terminal.
  static const std::unordered_set<std::string>& terminalBundleIDs();

  // Which accounts, processes and bundles count as the system's.
  struct Conventions {
    // An account other than the user's whose processes still go through the
    // rules (a system account) rather than to the other-users row.
    std::function<bool(std::uint32_t uid)> isSystemAccount;
    // A process that no app claims belongs to the system, not to its own
    // "other:" row.
    std::function<bool(const core::ProcessReading&)> isSystemProcess;
    // A bundle path that belongs to the system.
    std::function<bool(std::string_view bundlePath)> isSystemBundle;

    // The conventions of path-organised systems: accounts whose id, taken as
    // a signed number, is below `firstRegularUserID`; root's processes and
    // those whose executable lies in a system folder (isSystemPath); bundles
    // in system folders.
    static Conventions byPath(std::uint32_t firstRegularUserID);
  };

  using BundleLookup = std::function<std::optional<BundleInfo>(const std::string& path)>;

  // One identity for every distinct pid of `readings` (a later reading of a
  // pid replaces an earlier one's). `byPID` holds every reading of the pass
  // (for parents and paths); `responsible` the responsible process of the
  // pids that have one; `uid` is the user's own account. Never fails.
  static std::unordered_map<std::int32_t, core::AppIdentity> identities(
      const std::vector<core::ProcessReading>& readings,
      const std::unordered_map<std::int32_t, core::ProcessReading>& byPID,
      const std::unordered_map<std::int32_t, std::int32_t>& responsible,
      const std::unordered_map<std::int32_t, RunningApp>& running, std::uint32_t uid,
      const BundleLookup& bundleInfo, const Conventions& conventions);

  // The rule for one candidate process; absent when no rule applies.
  static std::optional<core::AppIdentity> identity(std::int32_t pid,
                                                   const std::unordered_map<std::int32_t, core::ProcessReading>& byPID,
                                                   const std::unordered_map<std::int32_t, RunningApp>& running,
                                                   const BundleLookup& bundleInfo, const Conventions& conventions);

  // The owned-path rule for one path.
  static std::optional<core::AppIdentity> ownedIdentity(std::string_view path,
                                                        const std::unordered_map<std::int32_t, RunningApp>& running);

  // Whether a path lies in one of the system's folders ("/System/", "/usr/",
  // "/bin/", "/sbin/", "/Library/Apple/", "/private/var/db/"); false when
  // absent.
  static bool isSystemPath(const std::optional<std::string_view>& path);

  // The outermost app bundle ("....app") a path lies in, or the path itself
  // when it is one.
  static std::optional<std::string> appBundlePath(std::string_view path);

  // The name to show for a bundle: its display name, else its bundle name
  // (either only when not empty and not just the identifier), else the file
  // name without its extension, cut to the identifier's last part when it is
  // the identifier.
  static std::string appName(const std::optional<std::string>& displayName,
                             const std::optional<std::string>& bundleName,
                             const std::optional<std::string>& bundleID, std::string_view path);

  // The identity of an app described by a bundle.
  static core::AppIdentity identity(const BundleInfo& bundle);
};
OMBRELITH_RECORD(AppResolution::OwnedPath, fragment, bundleID, name, path);

}  // namespace ombrelith::grouping

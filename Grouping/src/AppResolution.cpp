/*
 * Assigns each process reading to the app it is shown under. For a reading of the user's or a
 * system account, identities() lists candidate pids and asks identity() about them in turn until
 * one yields an answer; a reading nobody claims ends as the system or as an app of its own name.
 * identity() combines the running apps, the executable paths and a table of owned folders. The
 * functions keep no state between calls beyond constant tables, and the platform's rules come in
 * through the conventions and the bundle lookup.
 */
#include "Grouping/AppResolution.h"

#include <string>

namespace ombrelith::grouping {

namespace {

// The parent walk stops after this many candidates, so a loop in the parent
// links cannot hold it.
constexpr std::size_t candidateLimit = 64;

// The match is exact and case-sensitive, and an app without an identifier is not a terminal.
bool isTerminal(const std::optional<std::string>& bundleID) {
  return bundleID && AppResolution::terminalBundleIDs().contains(*bundleID);
}

core::AppIdentity::Kind appKind(const std::optional<std::string>& bundleID) {
  return isTerminal(bundleID) ? core::AppIdentity::Kind::terminal : core::AppIdentity::Kind::app;
}

// The identity of a running app itself.
core::AppIdentity runningIdentity(const RunningApp& app) {
  // The pid is the last resort, as it tells apps apart only while they run: pid 812 with neither
  // identifier nor path gives "pid:812".
  std::string id = app.bundleID   ? *app.bundleID
                   : app.bundlePath ? *app.bundlePath
                                    : "pid:" + std::to_string(app.pid);
  // Must be taken before the return below moves id away.
  std::string iconKey = app.bundlePath ? *app.bundlePath : id;
  return {std::move(id), app.name, app.bundleID, std::move(iconKey), appKind(app.bundleID)};
}

// The last component of a path with its extension removed ("/a/Foo.app" and
// "/a/Foo.app/" give "Foo"); a name that only begins with a dot keeps it.
std::string_view fileStem(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (auto slash = path.rfind('/'); slash != std::string_view::npos && path.size() > 1) path = path.substr(slash + 1);
  // Only the last extension goes: "Foo.tar.gz" gives "Foo.tar".
  if (auto dot = path.rfind('.'); dot != std::string_view::npos && dot > 0) path = path.substr(0, dot);
  return path;
}

}  // namespace

// Fragments are searched for anywhere in a path and the first matching row wins, so a row whose
// fragment contains another's must stand before it. The closing slash keeps a match to things
// inside that folder.
const std::array<AppResolution::OwnedPath, 3>& AppResolution::ownedPaths() {
  static const std::array<OwnedPath, 3> table{{
      {"/Library/Developer/PrivateFrameworks/CoreSimulator.framework/", "com.apple.iphonesimulator", "Simulator",
       "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app"},
      {"/Library/Developer/CoreSimulator/", "com.apple.iphonesimulator", "Simulator",
       "/Applications/Xcode.app/Contents/Developer/Applications/Simulator.app"},
      {"/Library/Developer/PrivateFrameworks/CoreDevice.framework/", "com.apple.dt.Xcode", "Xcode",
       "/Applications/Xcode.app"},
  }};
  return table;
}

const std::unordered_set<std::string>& AppResolution::terminalBundleIDs() {
  // The desktop ids of terminal emulators (a static local: built once, safe
  // against concurrent first use).
  static const std::unordered_set<std::string> ids{
      "org.gnome.Terminal",
      "org.gnome.Console",
      "org.gnome.Ptyxis",
      "app.devsuite.Ptyxis",
      "org.kde.konsole",
      "org.kde.yakuake",
      "xterm",
      "uxterm",
      "debian-xterm",
      "debian-uxterm",
      "kitty",
      "Alacritty",
      "org.alacritty.Alacritty",
      "org.wezfurlong.wezterm",
      "foot",
      "footclient",
      "org.codeberg.dnkl.foot",
      "org.codeberg.dnkl.footclient",
      "com.gexperts.Tilix",
      "terminator",
      "xfce4-terminal",
      "org.xfce.terminal",
      "mate-terminal",
      "lxterminal",
      "qterminal",
      "io.elementary.terminal",
      "com.mitchellh.ghostty",
      "com.raggesilver.BlackBox",
      "guake",
      "tilda",
      "rxvt-unicode",
      "urxvt",
      "cool-retro-term",
      "dev.warp.Warp",
      "tabby",
      "rio",
  };
  return ids;
}

// Ids are compared as signed numbers, so an account stored as 4294967294 reads as -2 and falls
// below the first regular id, among the system accounts.
AppResolution::Conventions AppResolution::Conventions::byPath(std::uint32_t firstRegularUserID) {
  const auto first = static_cast<std::int32_t>(firstRegularUserID);
  return {
      .isSystemAccount = [first](std::uint32_t uid) { return static_cast<std::int32_t>(uid) < first; },
      .isSystemProcess =
          [](const core::ProcessReading& reading) {
            return reading.uid == 0 || AppResolution::isSystemPath(reading.executablePath);
          },
      .isSystemBundle = [](std::string_view path) { return AppResolution::isSystemPath(path); },
  };
}

std::unordered_map<std::int32_t, core::AppIdentity> AppResolution::identities(
    const std::vector<core::ProcessReading>& readings,
    const std::unordered_map<std::int32_t, core::ProcessReading>& byPID,
    const std::unordered_map<std::int32_t, std::int32_t>& responsible,
    const std::unordered_map<std::int32_t, RunningApp>& running, std::uint32_t uid, const BundleLookup& bundleInfo,
    const Conventions& conventions) {
  std::unordered_map<std::int32_t, core::AppIdentity> out;
  out.reserve(readings.size());
  std::vector<std::int32_t> candidates;
  candidates.reserve(candidateLimit);

  for (const auto& reading : readings) {
    // The user's own id is tested first, so the user's processes are resolved even if the
    // convention would call that account a system one.
    if (reading.uid != uid && !conventions.isSystemAccount(reading.uid)) {
      out.insert_or_assign(reading.pid, core::AppIdentity::otherUsers());
      continue;
    }

    candidates.clear();
    // The responsible process goes first, so its app wins over the process itself and its parents.
    // Its own ancestors are not added.
    if (auto owner = responsible.find(reading.pid); owner != responsible.end() && owner->second != reading.pid)
      candidates.push_back(owner->second);
    // Stops before pid 1, the ancestor nearly all processes share. With process 900, responsible
    // process 400 and parent 850, itself a child of 1, the candidates are 400, 900, 850.
    for (std::int32_t current = reading.pid; current > 1 && candidates.size() < candidateLimit;) {
      candidates.push_back(current);
      auto parent = byPID.find(current);
      // The pid is already listed by now: a process without a reading may still be among the
      // running apps.
      if (parent == byPID.end()) break;
      current = parent->second.parentPID;
    }

    std::optional<core::AppIdentity> identity;
    for (std::int32_t candidate : candidates) {
      identity = AppResolution::identity(candidate, byPID, running, bundleInfo, conventions);
      if (identity) break;
    }
    if (!identity) {
      // An incomplete reading goes to the system without the convention being asked.
      identity = reading.isComplete && !conventions.isSystemProcess(reading)
                     ? core::AppIdentity::other(reading.name)
                     : core::AppIdentity::system();
    }
    // When a pid occurs twice in the readings, the later one decides.
    out.insert_or_assign(reading.pid, std::move(*identity));
  }
  return out;
}

// An empty result means "no claim" and sends the caller on to the next candidate, whereas the
// system identity is an answer and ends the search.
std::optional<core::AppIdentity> AppResolution::identity(
    std::int32_t pid, const std::unordered_map<std::int32_t, core::ProcessReading>& byPID,
    const std::unordered_map<std::int32_t, RunningApp>& running, const BundleLookup& bundleInfo,
    const Conventions& conventions) {
  const auto app = running.find(pid);
  const auto reading = byPID.find(pid);

  // Points into one of the two maps to avoid a copy; neither changes during the call.
  const std::string* path = nullptr;
  if (app != running.end() && app->second.bundlePath)
    path = &*app->second.bundlePath;
  else if (reading != byPID.end() && reading->second.executablePath)
    path = &*reading->second.executablePath;
  if (path) {
    // Comes before the bundle rules, which would otherwise file an app inside an owned folder
    // under its own bundle.
    if (auto owned = ownedIdentity(*path, running)) return owned;
  }

  if (app != running.end()) {
    const RunningApp& found = app->second;
    // Only apps that are not regular are folded into the system here; a regular one in a system
    // folder keeps its own identity.
    if (!found.isRegular && found.bundlePath && conventions.isSystemBundle(*found.bundlePath))
      return core::AppIdentity::system();
    if (found.bundlePath) {
      // An app inside another app's bundle (a login item, a helper app) is
      // filed under the outer app when its bundle can be read.
      if (auto outer = appBundlePath(*found.bundlePath); outer && *outer != *found.bundlePath) {
        // If the outer bundle cannot be read, the app falls through to its own identity.
        if (auto info = bundleInfo(*outer)) return identity(*info);
      }
    }
    return runningIdentity(found);
  }

  // Reached only by processes that are not running apps, such as a helper executable inside a
  // bundle.
  if (reading != byPID.end() && reading->second.executablePath) {
    auto appPath = appBundlePath(*reading->second.executablePath);
    if (!appPath) return std::nullopt;
    auto info = bundleInfo(*appPath);
    // Tested before the system check, so an unreadable bundle makes no claim even in a system
    // folder, and the walk goes on to the parent.
    if (!info) return std::nullopt;
    if (conventions.isSystemBundle(*appPath)) return core::AppIdentity::system();
    return identity(*info);
  }
  return std::nullopt;
}

std::optional<core::AppIdentity> AppResolution::ownedIdentity(
    std::string_view path, const std::unordered_map<std::int32_t, RunningApp>& running) {
  for (const auto& row : ownedPaths()) {
    if (path.find(row.fragment) == std::string_view::npos) continue;
    // The owning app as it runs now, when it does; the lowest pid decides
    // between several copies so the answer does not depend on table order.
    const RunningApp* owner = nullptr;
    for (const auto& [pid, app] : running) {
      // Relies on each app carrying the pid it is filed under, since the key is compared with the
      // chosen app's own field.
      if (app.bundleID == row.bundleID && (!owner || pid < owner->pid)) owner = &app;
    }
    // The running copy supplies only this path, used as the icon key; identifier and name come
    // from the row, so the identity's id is the same whether or not the owner runs.
    std::string bundlePath = owner && owner->bundlePath ? *owner->bundlePath : row.path;
    std::optional<std::string> bundleID = row.bundleID;
    auto kind = appKind(bundleID);
    return core::AppIdentity{row.bundleID, row.name, std::move(bundleID), std::move(bundlePath), kind};
  }
  return std::nullopt;
}

// A missing path is not a system path. The prefixes end in a slash, so "/usrlocal/x" does not
// match "/usr/".
bool AppResolution::isSystemPath(const std::optional<std::string_view>& path) {
  if (!path) return false;
  for (std::string_view prefix : {"/System/", "/usr/", "/bin/", "/sbin/", "/Library/Apple/", "/private/var/db/"}) {
    if (path->starts_with(prefix)) return true;
  }
  return false;
}

std::optional<std::string> AppResolution::appBundlePath(std::string_view path) {
  // The first ".app/" marks the outermost bundle: "/Applications/A.app/Contents/B.app" gives
  // "/Applications/A.app". identity() detects nested apps by this difference.
  if (auto at = path.find(".app/"); at != std::string_view::npos) return std::string(path.substr(0, at)) + ".app";
  if (path.ends_with(".app")) return std::string(path);
  return std::nullopt;
}

std::string AppResolution::appName(const std::optional<std::string>& displayName,
                                   const std::optional<std::string>& bundleName,
                                   const std::optional<std::string>& bundleID, std::string_view path) {
  for (const auto* candidate : {&displayName, &bundleName}) {
    // A name that is empty or merely repeats the identifier is passed over for the next source.
    if (*candidate && !(*candidate)->empty() && (!bundleID || **candidate != *bundleID)) return **candidate;
  }
  std::string_view stem = fileStem(path);
  if (bundleID && stem == *bundleID) {
    // A file named after its identifier: the identifier's last part
    // ("org.example.Notes" gives "Notes").
    std::string_view last;
    std::size_t start = 0;
    while (start <= stem.size()) {
      std::size_t dot = stem.find('.', start);
      if (dot == std::string_view::npos) dot = stem.size();
      // Empty parts are skipped, so "org.example." gives "example".
      if (dot > start) last = stem.substr(start, dot - start);
      start = dot + 1;
    }
    if (!last.empty()) return std::string(last);
  }
  return std::string(stem);
}

// The path stands in for a missing identifier and is also the icon key, as runningIdentity() does
// for an app with a bundle path, so both routes to one app can give equal identities.
core::AppIdentity AppResolution::identity(const BundleInfo& bundle) {
  return {bundle.bundleID ? *bundle.bundleID : bundle.path, bundle.name, bundle.bundleID, bundle.path,
          appKind(bundle.bundleID)};
}

}  // namespace ombrelith::grouping

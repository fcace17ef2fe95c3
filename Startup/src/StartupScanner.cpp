/*
 * Turns a launchd plist, or facts about an app, into a StartupItem with owner, state, flags and
 * running status. item() works in sequence: parse the text, find the program, find the script
 * behind an interpreter, then derive the rest from those results. loginItemInApp() and
 * mainAppItem() do the same for items that have no plist. Knowledge of installed apps, existing
 * files and running programs comes in through StartupEnvironment, and its callbacks are checked
 * for null before use.
 */
#include "Startup/StartupScanner.h"

#include <algorithm>
#include <array>

#include "Core/Developer/LocalDatabaseRules.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/UnicodeText.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

OMBRELITH_JSON_FIELDS(InstalledApp);

namespace {

// Compared with the whole file name, so "python3" matches but "python3.11" does not.
constexpr std::array<std::string_view, 15> scannerInterpreters{"sh",   "bash", "zsh",  "dash",      "ksh",
                                                               "csh",  "tcsh", "fish", "python",    "python3",
                                                               "perl", "ruby", "node", "osascript", "php"};
// Prefixes shared by many unrelated publishers, where two equal pieces say nothing about the
// owner. Kept in lower case because labels are lowered before the comparison.
constexpr std::array<std::string_view, 5> scannerSharedPrefixes{"com.github", "io.github", "com.gitlab",
                                                                "org.sourceforge", "com.apple"};
// Used both as allowed locations and as places where a running program proves nothing. The closing
// slash keeps "/bin/" from matching "/binary/tool".
constexpr std::array<std::string_view, 6> scannerSystemFolders{"/System/",   "/usr/bin/", "/bin/",
                                                               "/usr/sbin/", "/sbin/",    "/usr/libexec/"};
// Searched in this order, and the first folder that has the program wins.
constexpr std::array<std::string_view, 4> scannerSearchFolders{"/usr/bin", "/bin", "/usr/sbin", "/sbin"};

bool scannerEqualIgnoringCase(std::string_view a, std::string_view b) {
  return core::unicode::lowercased(a) == core::unicode::lowercased(b);
}

std::optional<InstalledApp> scannerAppWithPath(
    const std::string& path, const std::vector<InstalledApp>& apps,
    const std::function<std::optional<InstalledApp>(const std::string&)>& appAt) {
  // The known list comes first; the callback is asked only about a path that is not in it.
  for (const auto& app : apps)
    if (app.path == path) return app;
  return appAt ? appAt(path) : std::nullopt;
}

StartupOwner scannerOwnerOf(const InstalledApp& app, StartupOwner::Evidence evidence) {
  return {app.name, app.bundleID, app.path, evidence};
}

StartupKind scannerKind(StartupLocation location, std::string_view plistPath) {
  switch (location) {
    case StartupLocation::userLaunchAgents:
    case StartupLocation::disabledByOmbrelith:
    case StartupLocation::launchAgents:
      return StartupKind::agent;
    case StartupLocation::launchDaemons:
      return StartupKind::daemon;
    case StartupLocation::appBundle:
      // Inside an app bundle the location alone does not settle the kind, so the path does:
      // anything below a LoginItems folder is a login item, the rest are helpers.
      return plistPath.find("/LoginItems/") != std::string_view::npos ? StartupKind::loginItem : StartupKind::appHelper;
    case StartupLocation::serviceManagement:
      return StartupKind::loginItem;
  }
  return StartupKind::agent;
}

// The folder of a path, shortened with "~" and cut to its first three
// components, for the unusual-location reason.
std::string scannerShortFolder(const std::string& path, const std::string& home) {
  // For "~/a/b/c/run" the folder is "~/a/b/c", and the third counted slash cuts it to "~/a/b", so
  // "~" counts as a component. "/srv/a/b/c/run" gives "/srv/a/b".
  const std::string shown = core::Formatters::displayPath(withoutLastComponent(path), home);
  std::size_t components = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '/') continue;
    // The leading slash ends no component, so it is not counted.
    if (i == 0) continue;
    if (++components == 3) return shown.substr(0, i);
  }
  return shown;
}

}  // namespace

std::string standardizedStartupPath(std::string_view path, std::string_view home) {
  return core::LocalDatabaseRules::standardizedPath(path, home);
}

// Ignores closing slashes: "/opt/tool/" gives "tool", while "/" stays "/".
std::string lastComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos || path == "/") return std::string(path);
  return std::string(path.substr(slash + 1));
}

// "/opt/tool/" gives "/opt" and "/opt" gives "/". A bare name has no folder and gives an empty
// string.
std::string withoutLastComponent(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Cuts at the last dot only, so "com.a.b.plist" becomes "com.a.b". A name whose only dot comes
// first, such as ".hidden", is kept whole.
std::string withoutExtension(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

// Returns the outermost bundle: "/Applications/A.app/Contents/Library/B.app/run" gives
// "/Applications/A.app". The path is rebuilt piece by piece, so doubled slashes collapse and the
// result can equal an installed app's path.
std::optional<std::string> StartupResolution::enclosingApp(std::string_view path) {
  std::string built;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto piece = path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!piece.empty()) {
      built += '/';
      built += piece;
      if (core::unicode::lowercased(piece).ends_with(".app")) return built;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::nullopt;
}

// Finds the app whose bundle ID shares the longest leading run of dotted pieces with the label.
// "com.acme.tool.helper" is tried whole, then as "com.acme.tool", then as "com.acme", and the
// first length with any match decides.
std::optional<InstalledApp> StartupResolution::appForLabel(std::string_view label,
                                                           const std::vector<InstalledApp>& apps) {
  const std::string lower = core::unicode::lowercased(label);
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start <= lower.size();) {
    const auto dot = lower.find('.', start);
    auto piece = lower.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (!piece.empty()) pieces.push_back(std::move(piece));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // One piece, as in "helper", is too little to name a publisher, so such labels match nothing.
  if (pieces.size() < 2) return std::nullopt;
  for (std::size_t n = pieces.size(); n >= 2; --n) {
    std::string candidate = pieces[0];
    for (std::size_t i = 1; i < n; ++i) candidate += "." + pieces[i];
    // Stops before "com.github" could hand the label to just any app with that prefix. Longer
    // candidates such as "com.github.name" have already been tried by now.
    if (n == 2 && std::ranges::find(scannerSharedPrefixes, candidate) != scannerSharedPrefixes.end())
      return std::nullopt;
    const InstalledApp* best = nullptr;
    for (const auto& app : apps) {
      const std::string id = core::unicode::lowercased(app.bundleID);
      // The added dot keeps matches on piece boundaries: "com.acme" accepts "com.acme.tool" but
      // not "com.acmeother.tool".
      if (id != candidate && !id.starts_with(candidate + ".")) continue;
      // Fewest characters wins, then the name first in plain text order,
      // then the earlier app.
      if (!best || app.bundleID.size() < best->bundleID.size() ||
          (app.bundleID.size() == best->bundleID.size() && app.name < best->name))
        best = &app;
    }
    if (best) return *best;
  }
  return std::nullopt;
}

// Tries the evidence from strongest to weakest and returns at the first hit: IDs the plist
// declares, the bundle around the program, the app that contains the plist, and last the label.
StartupOwner StartupResolution::owner(const std::optional<LaunchdPlist>& plist, const std::string& label,
                                      const std::optional<std::string>& executablePath,
                                      const std::optional<std::string>& containingApp,
                                      const std::vector<InstalledApp>& apps,
                                      const std::function<std::optional<InstalledApp>(const std::string&)>& appAt) {
  if (plist) {
    // The plist's order decides: the first declared ID that belongs to an installed app wins.
    for (const auto& id : plist->associatedBundleIdentifiers)
      for (const auto& app : apps)
        if (scannerEqualIgnoringCase(app.bundleID, id))
          return scannerOwnerOf(app, StartupOwner::Evidence::associatedBundleIdentifier);
  }
  // Kept beyond the lookup because a bundle that matches no app is still evidence further down.
  std::optional<std::string> bundle;
  if (executablePath) {
    bundle = enclosingApp(*executablePath);
    if (bundle)
      if (auto app = scannerAppWithPath(*bundle, apps, appAt))
        return scannerOwnerOf(*app, StartupOwner::Evidence::executablePath);
  }
  if (containingApp)
    if (auto app = scannerAppWithPath(*containingApp, apps, appAt))
      return scannerOwnerOf(*app, StartupOwner::Evidence::containingApp);
  // Comes before the label so that a leftover is named after its own bundle, not credited to
  // another app with a similar ID. "/Applications/Old Tool.app/Contents/MacOS/run" gives the name
  // "Old Tool".
  if (bundle)
    return {withoutExtension(lastComponent(*bundle)), std::nullopt, std::nullopt, StartupOwner::Evidence::missingApp};
  if (auto app = appForLabel(label, apps)) return scannerOwnerOf(*app, StartupOwner::Evidence::labelPrefix);
  return StartupOwner::unknown();
}

// An absolute path is returned whether or not the file exists; flags() reports a missing one
// later. A bare name needs the exists callback, and without it stays unresolved.
std::optional<std::string> StartupResolution::resolveProgram(const std::string& named,
                                                             const std::function<bool(const std::string&)>& exists) {
  if (named.starts_with('/')) return standardizedStartupPath(named);
  // A relative path with a slash has no known starting folder, so it is not guessed at.
  if (named.find('/') != std::string::npos) return std::nullopt;
  for (auto folder : scannerSearchFolders) {
    std::string candidate = std::string(folder) + "/" + named;
    if (exists && exists(candidate)) return candidate;
  }
  return std::nullopt;
}

// Returns the program as named and as resolved, so flags() can tell a plist that names nothing
// from one whose program can't be found.
StartupResolution::Program StartupResolution::program(const LaunchdPlist& plist,
                                                      const std::optional<std::string>& appPath,
                                                      const std::function<bool(const std::string&)>& exists) {
  // An explicit program decides even when it can't be resolved; the arguments are not tried as a
  // substitute.
  if (plist.program) return {plist.program, resolveProgram(*plist.program, exists)};
  if (plist.bundleProgram) {
    // The path is relative to an app, so without one only the name is known and flags() reports it
    // as not found.
    if (!appPath) return {plist.bundleProgram, std::nullopt};
    std::string_view relative = *plist.bundleProgram;
    // Avoids a double slash: "/Contents/MacOS/h" in "/Applications/A.app" gives
    // "/Applications/A.app/Contents/MacOS/h".
    if (relative.starts_with('/')) relative.remove_prefix(1);
    std::string executable = *appPath;
    if (!executable.ends_with('/')) executable += '/';
    executable += relative;
    return {plist.bundleProgram, std::move(executable)};
  }
  if (!plist.programArguments.empty() && isNonBlank(plist.programArguments.front()))
    return {plist.programArguments.front(), resolveProgram(plist.programArguments.front(), exists)};
  return {};
}

// Gives a value only when the program is a known interpreter and the first argument that is not an
// option is an absolute path. For python3 with "-u" and "/srv/job.py" that is "/srv/job.py"; with
// "-m", "pkg" and "/srv/x" it is nothing, since "pkg" comes first.
std::optional<std::string> StartupResolution::scriptPath(const std::optional<std::string>& executablePath,
                                                         const std::vector<std::string>& arguments) {
  if (!executablePath) return std::nullopt;
  const std::string name = lastComponent(*executablePath);
  if (std::ranges::find(scannerInterpreters, name) == scannerInterpreters.end()) return std::nullopt;
  for (const auto& argument : arguments) {
    if (argument.starts_with('-')) continue;
    // After a leading "-c" the next argument is a command line, not a script file, even when it
    // starts with a slash.
    if (argument.starts_with('/') && !(arguments.front() == "-c")) return standardizedStartupPath(argument);
    return std::nullopt;
  }
  return std::nullopt;
}

// The first two checks return a single flag because there is no path left to examine. Past them,
// an item can carry one broken and one unusual flag together.
std::vector<StartupFlag> StartupResolution::flags(const std::optional<std::string>& programNamed,
                                                  const std::optional<std::string>& executablePath,
                                                  const std::optional<std::string>& scriptPath, const std::string& home,
                                                  const std::function<bool(const std::string&)>& exists) {
  using K = StartupFlag::Kind;
  std::vector<StartupFlag> out;
  if (!programNamed)
    return {{K::broken, startupText("Its plist doesn't name a program to run, so launchd can't start it.")}};
  if (!executablePath) return {{K::broken, startupText("Can't find “%@”.", *programNamed)}};
  // With no exists callback every path counts as missing.
  const auto present = [&](const std::string& p) { return exists && exists(p); };
  // The script is checked only when its interpreter is there, so one item never gets two broken
  // flags.
  if (!present(*executablePath))
    out.push_back({K::broken, startupText("Its program is missing, probably left behind by an app that was removed.")});
  else if (scriptPath && !present(*scriptPath))
    out.push_back({K::broken, startupText("The script it runs is missing.")});

  // Where installed programs live: the system's folders, the app folders
  // and package managers' trees of both systems, and Homebrew's.
  std::vector<std::string> allowed{"/Applications/",
                                   "/Library/",
                                   "/usr/local/",
                                   "/opt/",
                                   "/usr/lib/",
                                   "/lib/",  // /usr/lib itself on a merged /usr
                                   "/usr/share/",
                                   "/usr/games/",
                                   "/snap/",
                                   "/var/lib/flatpak/",
                                   "/home/linuxbrew/.linuxbrew/",
                                   home + "/.local/share/flatpak/",
                                   home + "/Applications/"};
  for (auto folder : scannerSystemFolders) allowed.emplace_back(folder);
  // The script is checked as well because its interpreter usually lies in an allowed folder:
  // /usr/bin/python3 passes, but a script in ~/Scripts is flagged.
  for (const auto* path : {&executablePath, &scriptPath}) {
    if (!*path) continue;
    const std::string& p = **path;
    const bool inAllowed = std::ranges::any_of(allowed, [&](const std::string& a) { return p.starts_with(a); });
    if (!inAllowed) {
      out.push_back({K::unusualLocation, startupText("It runs from %@, not from a system, app, or Homebrew folder.",
                                                     scannerShortFolder(p, home))});
      // One unusual flag is enough, and the executable is reported ahead of the script.
      break;
    }
  }
  return out;
}

StartupState StartupResolution::state(const std::optional<LaunchdPlist>& plist, StartupLocation location,
                                      std::optional<LoginItemsStatus> status) {
  // The order matters here: being in the disabled folder outweighs the file's own disabled key,
  // and that key outweighs what Login Items reports.
  if (location == StartupLocation::disabledByOmbrelith) return StartupState::disabledByOmbrelith;
  if (plist && plist->disabled) return StartupState::disabledInPlist;
  // A missing status equals neither value and falls through to the default for the location.
  if (status == LoginItemsStatus::enabled) return StartupState::on;
  if (status == LoginItemsStatus::requiresApproval) return StartupState::turnedOffInSettings;
  // A plist inside an app does nothing until the app registers it, whereas one in a launchd folder
  // is loaded from there.
  return location == StartupLocation::appBundle ? StartupState::notRegistered : StartupState::on;
}

// No value means "can't tell". A running interpreter does not show which script it runs, and a
// system tool may have been started by something else.
std::optional<bool> StartupScanner::isRunning(const std::optional<std::string>& executablePath,
                                              const std::optional<std::string>& scriptPath,
                                              const StartupEnvironment& environment) {
  if (!executablePath || scriptPath) return std::nullopt;
  for (auto folder : scannerSystemFolders)
    if (executablePath->starts_with(folder)) return std::nullopt;
  const auto& running = environment.runningExecutables;
  if (running.contains(*executablePath)) return true;
  // The plist may name a symlink while the running list holds its target, so the resolved path
  // gets a second try.
  if (environment.resolveSymlinks && running.contains(environment.resolveSymlinks(*executablePath))) return true;
  return false;
}

StartupItem StartupScanner::item(const std::string& plistPath, const std::optional<std::string>& contents,
                                 StartupLocation location, const std::optional<std::string>& containingApp,
                                 const StartupEnvironment& environment) {
  StartupItem out;
  out.id = plistPath;
  out.kind = scannerKind(location, plistPath);
  out.location = location;
  out.plistPath = plistPath;

  std::optional<LaunchdPlist> plist;
  // Absent contents and text that does not parse both leave plist without a value and take the
  // unreadable branch below.
  if (contents)
    if (auto parsed = LaunchdPlist::parse(*contents)) plist = std::move(*parsed);

  const std::string fileLabel = withoutExtension(lastComponent(plistPath));
  // With no plist there is no program to look for, so the owner can come only from the containing
  // app or the file's name, and isRunning is left unset.
  if (!plist) {
    out.label = out.name = fileLabel;
    out.schedule = StartupSchedule::onDemand();
    out.owner = StartupResolution::owner(std::nullopt, out.label, std::nullopt, containingApp, environment.apps,
                                         environment.appAt);
    // Chosen by location alone, as there is neither a disabled key nor a Login Items status to
    // consult.
    out.state = location == StartupLocation::disabledByOmbrelith ? StartupState::disabledByOmbrelith
                : location == StartupLocation::appBundle         ? StartupState::notRegistered
                                                                 : StartupState::on;
    out.flags = {{StartupFlag::Kind::broken, startupText("Its plist can't be read, so launchd can't load it.")}};
    return out;
  }

  out.label = out.name = plist->label ? *plist->label : fileLabel;

  // Needed to resolve a bundle-relative program. An app found through a declared ID serves only
  // that purpose; owner() below is still given the original containingApp.
  std::optional<std::string> appPath = containingApp;
  if (!appPath) {
    for (const auto& id : plist->associatedBundleIdentifiers) {
      for (const auto& app : environment.apps) {
        if (scannerEqualIgnoringCase(app.bundleID, id)) {
          appPath = app.path;
          break;
        }
      }
      // Leaves the outer loop too, so a later ID can't replace the first match.
      if (appPath) break;
    }
  }
  const auto program = StartupResolution::program(*plist, appPath, environment.exists);
  out.executablePath = program.executable;
  out.arguments = plist->launchArguments();
  const auto script = StartupResolution::scriptPath(out.executablePath, out.arguments);
  // A parked file is not looked up, and its status stays without a value.
  if (location != StartupLocation::disabledByOmbrelith && environment.loginItemsStatus)
    out.loginItemsStatus = environment.loginItemsStatus(plistPath);
  out.owner = StartupResolution::owner(plist, out.label, out.executablePath, containingApp, environment.apps,
                                       environment.appAt);
  // A plist that parsed but set nothing equals a default one. It gets its own flag here, since
  // flags() would call it broken for naming no program.
  const bool empty = *plist == LaunchdPlist{};
  if (empty)
    out.flags = {{StartupFlag::Kind::empty,
                  startupText("Its plist is empty, so launchd ignores it. Some updaters empty theirs to switch off.")}};
  else
    out.flags =
        StartupResolution::flags(program.named, out.executablePath, script, environment.home, environment.exists);
  out.schedule = plist->startupSchedule();
  // An empty plist counts as disabled whatever Login Items says, but a parked one goes through
  // state() and stays disabledByOmbrelith.
  if (empty && location != StartupLocation::disabledByOmbrelith)
    out.state = StartupState::disabledInPlist;
  else
    out.state = StartupResolution::state(plist, location, out.loginItemsStatus);
  out.isRunning = isRunning(out.executablePath, script, environment);
  // Moved only now because the schedule, state and owner steps above still read it.
  out.plist = std::move(plist);
  return out;
}

StartupItem StartupScanner::loginItemInApp(const std::string& bundlePath, const std::optional<std::string>& bundleID,
                                           const std::string& name, const std::optional<std::string>& executableName,
                                           const std::optional<std::string>& containingApp,
                                           const StartupEnvironment& environment) {
  StartupItem out;
  out.id = bundlePath;
  out.label = bundleID ? *bundleID : name;
  out.name = name;
  out.kind = StartupKind::loginItem;
  out.location = StartupLocation::appBundle;
  // Follows the macOS bundle layout. Without an executable name the path stays unset and flags()
  // marks the item broken.
  if (executableName) out.executablePath = bundlePath + "/Contents/MacOS/" + *executableName;
  out.schedule = StartupSchedule::atLoad();
  // The executable is not passed on, so ownership rests on containingApp or, failing that, the
  // label.
  out.owner = StartupResolution::owner(std::nullopt, out.label, std::nullopt, containingApp, environment.apps,
                                       environment.appAt);
  // Nothing here tells whether the app has registered the item; startsWithMac() then counts it
  // only if it is running.
  out.state = StartupState::unknown;
  out.isRunning = isRunning(out.executablePath, std::nullopt, environment);
  out.flags =
      StartupResolution::flags(executableName, out.executablePath, std::nullopt, environment.home, environment.exists);
  return out;
}

StartupItem StartupScanner::mainAppItem(const InstalledApp& app, const std::optional<std::string>& executablePath,
                                        LoginItemsStatus status, const StartupEnvironment& environment) {
  StartupItem out;
  out.id = app.path;
  out.label = app.bundleID;
  out.name = app.name;
  out.kind = StartupKind::loginItem;
  out.location = StartupLocation::serviceManagement;
  out.executablePath = executablePath;
  out.schedule = StartupSchedule::atLoad();
  // The app is its own owner, so no evidence has to be weighed.
  out.owner = scannerOwnerOf(app, StartupOwner::Evidence::containingApp);
  // Only requiresApproval means off; every other status that is passed in gives on.
  out.state = status == LoginItemsStatus::requiresApproval ? StartupState::turnedOffInSettings : StartupState::on;
  out.loginItemsStatus = status;
  out.isRunning = isRunning(executablePath, std::nullopt, environment);
  return out;
}

}  // namespace ombrelith::startup

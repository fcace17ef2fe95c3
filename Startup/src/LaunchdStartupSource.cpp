/*
 * Collects launchd jobs and login items from the launchd folders and from inside app bundles,
 * along with the facts needed to judge them. A listing first finds the installed apps and the
 * running executables, puts both into one StartupEnvironment, and then passes each file or bundle
 * with it to StartupScanner. All items of one listing therefore share the same apps and running
 * programs, while questions about existence, links and single bundles go to the disk when asked. A
 * property list that cannot be read is still passed on, with its contents absent.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/PropertyListReading.h"
#include "Platform/FolderEntries.h"
#include "Startup/StartupSource.h"
#include "Startup/UserLaunchAgentToggle.h"

namespace ombrelith::startup {

namespace {

namespace plistread = core::plist;

// Folder order is arbitrary, so names are sorted to keep listings stable. The comparison is by
// byte: "Zed.app" comes before "alpha.app".
std::vector<std::string> launchdSortedNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : platform::entriesOf(folder)) names.push_back(entry.filename().string());
  std::ranges::sort(names);
  return names;
}

// stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
// does not.
bool launchdIsFolder(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Returns the whole document rather than its root, because callers go on reading nodes that live
// inside it.
std::optional<plistread::Document> launchdInfoPlist(const std::filesystem::path& bundle) {
  auto bytes = readStartupFile(bundle / "Contents/Info.plist");
  if (!bytes) return std::nullopt;
  auto document = plistread::Document::parse(*bytes);
  if (!document || !plistread::isDictionary(document->root())) return std::nullopt;
  return document;
}

}  // namespace

// The limit is 4 × 2^20 = 4,194,304 bytes. It also applies to the Info.plist of each app bundle,
// which is read through this function.
std::optional<std::string> readStartupFile(const std::filesystem::path& file) {
  // Job descriptions and desktop entries are a few kilobytes; a larger file
  // is no real one and is read as unreadable.
  auto bytes = core::readFile(file, std::size_t{4} << 20);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The name comes from the folder, not from the property list: "/Applications/Foo.app" is named
// "Foo". A bundle without an identifier is not reported as an app.
std::optional<InstalledApp> InstalledApps::app(const std::filesystem::path& bundle) {
  auto info = launchdInfoPlist(bundle);
  if (!info) return std::nullopt;
  auto id = plistread::text(plistread::item(info->root(), "CFBundleIdentifier"));
  if (!id) return std::nullopt;
  const std::string path = standardizedStartupPath(bundle.string());
  return InstalledApp{withoutExtension(lastComponent(path)), std::move(*id), path};
}

std::vector<InstalledApp> InstalledApps::find(const std::vector<std::filesystem::path>& folders) {
  std::vector<InstalledApp> apps;
  for (const auto& folder : folders) {
    for (const auto& name : launchdSortedNames(folder)) {
      // This test comes before the subfolder step so that a bundle is never searched as an
      // ordinary folder, even when its Info.plist is unusable.
      if (name.ends_with(".app")) {
        if (auto app = InstalledApps::app(folder / name)) apps.push_back(std::move(*app));
        continue;
      }
      if (name.starts_with('.')) continue;
      if (!launchdIsFolder(folder / name)) continue;
      // The search stops one level down. Apps found here take the subfolder's place in the order,
      // which matters because earlier apps are preferred in matches.
      for (const auto& inner : launchdSortedNames(folder / name))
        if (inner.ends_with(".app"))
          if (auto app = InstalledApps::app(folder / name / inner)) apps.push_back(std::move(*app));
    }
  }
  return apps;
}

std::set<std::string> RunningExecutables::current(const std::filesystem::path& proc) {
  std::set<std::string> out;
  char buffer[PATH_MAX];
  for (const auto& entry : platform::entriesOf(proc)) {
    const std::string name = entry.filename().string();
    // Process folders have names made only of digits, which leaves out entries such as "self". The
    // empty check is needed because all_of is true for an empty name.
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; })) continue;
    const auto link = entry / "exe";
    // readlink adds no terminator and cuts long targets silently, so a result that fills the
    // buffer may be incomplete and is dropped. Processes whose link cannot be read are skipped as
    // well.
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) continue;
    std::string path(buffer, static_cast<std::size_t>(length));
    // A program replaced on disk since it started reads with this suffix.
    constexpr std::string_view deleted = " (deleted)";
    // "/usr/bin/foo (deleted)" is stored as "/usr/bin/foo", so it can still match the path a
    // startup item names.
    if (path.ends_with(deleted)) path.resize(path.size() - deleted.size());
    out.insert(std::move(path));
  }
  return out;
}

// Builds the same kind of set from readings already taken, without going through the process
// folders again. Readings without a path are left out, and several processes of one program become
// one entry.
std::set<std::string> RunningExecutables::paths(const std::vector<core::ProcessReading>& readings) {
  std::set<std::string> out;
  for (const auto& reading : readings)
    if (reading.executablePath) out.insert(*reading.executablePath);
  return out;
}

LaunchdStartupSource::Folders LaunchdStartupSource::Folders::standard() {
  Folders f;
  f.home = core::homeDirectory();
  f.userLaunchAgents = f.home / "Library/LaunchAgents";
  f.launchAgents = "/Library/LaunchAgents";
  f.launchDaemons = "/Library/LaunchDaemons";
  f.systemLaunchAgents = "/System/Library/LaunchAgents";
  f.systemLaunchDaemons = "/System/Library/LaunchDaemons";
  f.applicationFolders = {"/Applications", f.home / "Applications"};
  return f;
}

// The function for running executables may be empty; items() then works with an empty set.
LaunchdStartupSource::LaunchdStartupSource(Folders folders, std::function<std::set<std::string>()> runningExecutables,
                                           bool includesMainApp)
    : folders_(std::move(folders)),
      runningExecutables_(std::move(runningExecutables)),
      includesMainApp_(includesMainApp) {}

std::vector<std::filesystem::path> LaunchdStartupSource::plistFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  for (const auto& name : launchdSortedNames(folder))
    if (name.ends_with(".plist")) out.push_back(folder / name);
  return out;
}

std::optional<LoginItemsStatus> LaunchdStartupSource::loginItemsStatus(const std::string&) { return std::nullopt; }

std::optional<StartupItem> LaunchdStartupSource::ownLoginItem(const StartupEnvironment&) {
  const auto here = core::executableDirectory();
  if (!here || !withoutLastComponent(withoutLastComponent(here->string())).ends_with(".app")) return std::nullopt;
  // Even from a bundle-shaped folder there is no registry to ask for the
  // login item's status, and without a status there is no item.
  return std::nullopt;
}

StartupEnvironment LaunchdStartupSource::environment(std::string home, std::vector<InstalledApp> apps,
                                                     std::set<std::string> running) {
  StartupEnvironment env;
  env.home = std::move(home);
  env.apps = std::move(apps);
  // stat follows links, so a link whose target is gone counts as not existing.
  env.exists = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
  };
  env.appAt = [](const std::string& path) { return InstalledApps::app(path); };
  env.loginItemsStatus = [](const std::string& path) { return loginItemsStatus(path); };
  env.runningExecutables = std::move(running);
  // realpath allocates its result, which is freed after copying. A path that cannot be resolved,
  // for instance because it does not exist, comes back unchanged, so callers always have a path to
  // compare.
  env.resolveSymlinks = [](const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return path;
    std::string out(resolved);
    std::free(resolved);
    return out;
  };
  return env;
}

std::vector<StartupItem> LaunchdStartupSource::bundleItems(const std::string& appPath,
                                                           const StartupEnvironment& environment) {
  std::vector<StartupItem> out;
  const std::filesystem::path library = std::filesystem::path(appPath) / "Contents/Library";
  for (const auto& name : launchdSortedNames(library / "LoginItems")) {
    if (!name.ends_with(".app")) continue;
    const auto bundle = library / "LoginItems" / name;
    // Both stay absent when the Info.plist cannot be read. The login item is added all the same,
    // so a damaged helper still shows up in the list.
    std::optional<std::string> id, executable;
    if (auto info = launchdInfoPlist(bundle)) {
      id = plistread::text(plistread::item(info->root(), "CFBundleIdentifier"));
      executable = plistread::text(plistread::item(info->root(), "CFBundleExecutable"));
    }
    out.push_back(
        StartupScanner::loginItemInApp(bundle.string(), id, withoutExtension(name), executable, appPath, environment));
  }
  // These jobs carry the containing app's path, which items() leaves absent for jobs from the
  // shared folders.
  for (const char* sub : {"LaunchAgents", "LaunchDaemons"})
    for (const auto& file : plistFiles(library / sub))
      out.push_back(
          StartupScanner::item(file.string(), readStartupFile(file), StartupLocation::appBundle, appPath, environment));
  return out;
}

std::vector<StartupItem> LaunchdStartupSource::items() const {
  // The apps have to be found first, since the environment built from them is used for every item
  // below.
  auto apps = InstalledApps::find(folders_.applicationFolders);
  const auto env =
      environment(folders_.home.string(), apps, runningExecutables_ ? runningExecutables_() : std::set<std::string>{});
  std::vector<StartupItem> out;
  // The array fixes the order of the result: the user's agents, the parked ones, then the
  // machine's agents and daemons. The parked folder's path is taken from UserLaunchAgentToggle, so
  // that the listing looks exactly where switching off puts the files.
  const std::pair<std::filesystem::path, StartupLocation> places[] = {
      {folders_.userLaunchAgents, StartupLocation::userLaunchAgents},
      {UserLaunchAgentToggle(folders_.userLaunchAgents).disabledDirectory(), StartupLocation::disabledByOmbrelith},
      {folders_.launchAgents, StartupLocation::launchAgents},
      {folders_.launchDaemons, StartupLocation::launchDaemons}};
  for (const auto& [folder, location] : places)
    for (const auto& file : plistFiles(folder))
      out.push_back(StartupScanner::item(file.string(), readStartupFile(file), location, std::nullopt, env));
  // Jobs inside apps follow those from the folders, app by app in the order the apps were found.
  for (const auto& app : env.apps) {
    auto inner = bundleItems(app.path, env);
    std::ranges::move(inner, std::back_inserter(out));
  }
  if (includesMainApp_)
    if (auto own = ownLoginItem(env)) out.push_back(std::move(*own));
  return out;
}

// Counts by file name only and opens none of the files, so an unreadable property list counts too.
int LaunchdStartupSource::macOSItemCount() const {
  return static_cast<int>(plistFiles(folders_.systemLaunchAgents).size() +
                          plistFiles(folders_.systemLaunchDaemons).size());
}

}  // namespace ombrelith::startup

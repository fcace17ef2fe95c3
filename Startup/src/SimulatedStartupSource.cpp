#include "Startup/SimulatedStartupSource.h"

#include <algorithm>

namespace ombrelith::startup {

namespace {

using L = StartupLocation;

std::string demoStrings(std::initializer_list<const char*> values) {
  std::string xml = "<array>";
  for (const char* v : values) xml += std::string("<string>") + v + "</string>";
  return xml + "</array>";
}

std::string demoKey(const char* key, const std::string& value) { return std::string("<key>") + key + "</key>" + value; }
std::string demoText(const char* value) { return std::string("<string>") + value + "</string>"; }
std::string demoNumber(int value) { return "<integer>" + std::to_string(value) + "</integer>"; }
const std::string demoTrue = "<true/>";
const std::string demoFalse = "<false/>";

std::string demoPlist(const std::string& keys) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n<dict>" +
         keys + "</dict>\n</plist>\n";
}

constexpr const char* demoBrowserUpdater =
    "/Users/demo/Library/Application Support/BrowserCo/Updater/Current/Updater.app/Contents/MacOS/Updater";
constexpr const char* demoDatabase = "/opt/homebrew/opt/exampledb/bin/exampledb";
constexpr const char* demoSync = "/Users/demo/.local/share/sync-daemon/syncd";
constexpr const char* demoScript = "/Users/demo/Scripts/backup_notes.py";
constexpr const char* demoCreative =
    "/Library/Application Support/CreativeCo/Desktop Service.app/Contents/MacOS/Desktop Service";
constexpr const char* demoOffice =
    "/Library/Application Support/OfficeCo/AutoUpdate.app/Contents/MacOS/Update Assistant";
constexpr const char* demoMeetUpdater = "/Library/Application Support/MeetCo/Updater";
constexpr const char* demoNetd = "/Library/PrivilegedHelperTools/com.containerco.netd";
constexpr const char* demoMeetDaemon = "/Library/PrivilegedHelperTools/com.meetco.MeetingsDaemon";
constexpr const char* demoOldHelper = "/Library/PrivilegedHelperTools/com.oldvpn.helper";
constexpr const char* demoModelsUpdater =
    "/Applications/Local Models.app/Contents/Frameworks/Updater.framework/Versions/A/Updater";
constexpr const char* demoBackend = "/Applications/Containers.app/Contents/MacOS/com.containerco.backend";
constexpr const char* demoLoginA = "/Applications/FileSync.app/Contents/Library/LoginItems/FileSyncHelper.app";
constexpr const char* demoLoginB = "/Applications/Window Tiler.app/Contents/Library/LoginItems/TilerLauncher.app";
constexpr const char* demoOwnExecutable = "/Applications/Ombrelith.app/Contents/MacOS/Ombrelith";

std::string demoFolder(const SimulatedStartupSource::Entry& entry, bool disabled) {
  switch (entry.location) {
    case L::userLaunchAgents:
    case L::disabledByOmbrelith:
      return disabled ? "/Users/demo/Library/LaunchAgents (Disabled by Ombrelith)" : "/Users/demo/Library/LaunchAgents";
    case L::launchAgents:
      return "/Library/LaunchAgents";
    case L::launchDaemons:
      return "/Library/LaunchDaemons";
    default:
      return entry.app.value_or("") + "/Contents/Library/LaunchAgents";
  }
}

}  // namespace

const std::vector<SimulatedStartupSource::Entry>& SimulatedStartupSource::entries() {
  static const std::vector<Entry> table{
      {"com.browserco.updater.wake", L::userLaunchAgents, std::nullopt,
       demoKey("Label", demoText("com.browserco.updater.wake")) +
           demoKey("AssociatedBundleIdentifiers", demoStrings({"com.browserco.WebBrowser"})) +
           demoKey("ProgramArguments", demoStrings({demoBrowserUpdater, "--wake-all"})) +
           demoKey("StartInterval", demoNumber(3600))},
      {"com.browserco.oldupdater.agent", L::userLaunchAgents, std::nullopt, ""},
      {"local.exampledb", L::userLaunchAgents, std::nullopt,
       demoKey("Label", demoText("local.exampledb")) +
           demoKey("ProgramArguments", demoStrings({demoDatabase, "-D", "/opt/homebrew/var/exampledb"})) +
           demoKey("RunAtLoad", demoTrue) + demoKey("KeepAlive", demoTrue)},
      {"local.sync-daemon", L::userLaunchAgents, std::nullopt,
       demoKey("Label", demoText("local.sync-daemon")) + demoKey("Program", demoText(demoSync)) +
           demoKey("RunAtLoad", demoTrue) +
           demoKey("KeepAlive", "<dict>" + demoKey("SuccessfulExit", demoFalse) + "</dict>")},
      {"com.example.backup-notes", L::userLaunchAgents, std::nullopt,
       demoKey("Label", demoText("com.example.backup-notes")) +
           demoKey("ProgramArguments", demoStrings({"/usr/bin/python3", demoScript})) +
           demoKey("StartCalendarInterval",
                   "<dict>" + demoKey("Hour", demoNumber(3)) + demoKey("Minute", demoNumber(15)) + "</dict>")},
      {"com.creativeco.agent", L::launchAgents, std::nullopt,
       demoKey("Label", demoText("com.creativeco.agent")) +
           demoKey("AssociatedBundleIdentifiers", demoStrings({"com.creativeco.CreativeSuite"})) +
           demoKey("ProgramArguments", demoStrings({demoCreative, "--at-login"})) + demoKey("RunAtLoad", demoTrue)},
      {"com.officeco.update.agent", L::launchAgents, std::nullopt,
       demoKey("Label", demoText("com.officeco.update.agent")) +
           demoKey("ProgramArguments", demoStrings({demoOffice, "--from-agent"})) +
           demoKey("StartInterval", demoNumber(7200))},
      {"com.meetco.updater", L::launchAgents, std::nullopt,
       demoKey("Label", demoText("com.meetco.updater")) + demoKey("ProgramArguments", demoStrings({demoMeetUpdater})) +
           demoKey("StartCalendarInterval", "<dict>" + demoKey("Weekday", demoNumber(1)) +
                                                demoKey("Hour", demoNumber(9)) + demoKey("Minute", demoNumber(0)) +
                                                "</dict>")},
      {"com.containerco.netd", L::launchDaemons, std::nullopt,
       demoKey("Label", demoText("com.containerco.netd")) + demoKey("Program", demoText(demoNetd)) +
           demoKey("ProgramArguments", demoStrings({demoNetd})) + demoKey("KeepAlive", demoTrue) +
           demoKey("Sockets", "<dict><key>Listener</key><dict>" +
                                  demoKey("SockPathName", demoText("/var/run/com.containerco.netd.sock")) +
                                  "</dict></dict>")},
      {"com.meetco.MeetingsDaemon", L::launchDaemons, std::nullopt,
       demoKey("Label", demoText("com.meetco.MeetingsDaemon")) + demoKey("Program", demoText(demoMeetDaemon)) +
           demoKey("MachServices", "<dict>" + demoKey("com.meetco.MeetingsDaemon", demoTrue) + "</dict>")},
      {"com.oldvpn.helper", L::launchDaemons, std::nullopt,
       demoKey("Label", demoText("com.oldvpn.helper")) + demoKey("Program", demoText(demoOldHelper)) +
           demoKey("RunAtLoad", demoTrue) + demoKey("KeepAlive", demoTrue)},
      {"com.modelco.localmodels", L::appBundle, std::string("/Applications/Local Models.app"),
       demoKey("Label", demoText("com.modelco.localmodels")) +
           demoKey("BundleProgram", demoText("Contents/Frameworks/Updater.framework/Versions/A/Updater")) +
           demoKey("ProgramArguments",
                   demoStrings({"Contents/Frameworks/Updater.framework/Versions/A/Updater", "background"})) +
           demoKey("RunAtLoad", demoTrue)},
      {"com.containerco.backend", L::appBundle, std::string("/Applications/Containers.app"),
       demoKey("Label", demoText("com.containerco.backend")) +
           demoKey("BundleProgram", demoText("Contents/MacOS/com.containerco.backend")) +
           demoKey("KeepAlive", "<dict>" + demoKey("SuccessfulExit", demoFalse) + "</dict>") +
           demoKey("RunAtLoad", demoTrue)},
  };
  return table;
}

const std::vector<InstalledApp>& SimulatedStartupSource::apps() {
  static const std::vector<InstalledApp> table{
      {"Web Browser", "com.browserco.WebBrowser", "/Applications/Web Browser.app"},
      {"FileSync", "com.syncco.FileSync", "/Applications/FileSync.app"},
      {"Containers", "com.containerco.Containers", "/Applications/Containers.app"},
      {"Creative Suite", "com.creativeco.CreativeSuite", "/Applications/Creative Suite.app"},
      {"Meetings", "com.meetco.Meetings", "/Applications/Meetings.app"},
      {"Local Models", "com.modelco.LocalModels", "/Applications/Local Models.app"},
      {"Window Tiler", "com.tilerco.WindowTiler", "/Applications/Window Tiler.app"},
      {"Word Processor", "com.officeco.WordProcessor", "/Applications/Word Processor.app"},
      {"Ombrelith", "app.ombrelith.Ombrelith", "/Applications/Ombrelith.app"},
  };
  return table;
}

StartupEnvironment SimulatedStartupSource::environment() {
  static const std::set<std::string> existing{demoBrowserUpdater,
                                              demoDatabase,
                                              demoSync,
                                              "/usr/bin/python3",
                                              demoScript,
                                              demoCreative,
                                              demoOffice,
                                              demoMeetUpdater,
                                              demoNetd,
                                              demoMeetDaemon,
                                              demoModelsUpdater,
                                              demoBackend,
                                              std::string(demoLoginA) + "/Contents/MacOS/FileSyncHelper",
                                              std::string(demoLoginB) + "/Contents/MacOS/TilerLauncher",
                                              demoOwnExecutable,
                                              "/bin/sh",
                                              "/Applications/Web Browser.app/Contents/MacOS/Web Browser"};
  StartupEnvironment env;
  env.home = home;
  env.apps = apps();
  env.exists = [](const std::string& path) { return existing.contains(path); };
  env.appAt = [](const std::string& path) -> std::optional<InstalledApp> {
    if (path.ends_with("/Updater.app")) return InstalledApp{"Updater", "com.browserco.Updater", path};
    if (path.ends_with("/AutoUpdate.app")) return InstalledApp{"AutoUpdate", "com.officeco.autoupdate", path};
    return std::nullopt;
  };
  env.loginItemsStatus = [](const std::string& plistPath) -> std::optional<LoginItemsStatus> {
    return plistPath.ends_with("/com.meetco.updater.plist") ? LoginItemsStatus::requiresApproval
                                                            : LoginItemsStatus::enabled;
  };
  env.runningExecutables = {demoDatabase,
                            demoSync,
                            demoCreative,
                            demoNetd,
                            demoModelsUpdater,
                            demoBackend,
                            std::string(demoLoginA) + "/Contents/MacOS/FileSyncHelper",
                            demoOwnExecutable};
  env.resolveSymlinks = [](const std::string& path) { return path; };
  return env;
}

std::vector<StartupItem> SimulatedStartupSource::items() const {
  std::set<std::string> disabled;
  {
    std::lock_guard lock(lock_);
    disabled = disabled_;
  }
  const StartupEnvironment env = environment();
  std::vector<StartupItem> list;
  for (const auto& entry : entries()) {
    const bool off = disabled.contains(entry.name);
    const std::string plistPath = demoFolder(entry, off) + "/" + entry.name + ".plist";
    list.push_back(StartupScanner::item(plistPath, demoPlist(entry.keys), off ? L::disabledByOmbrelith : entry.location,
                                        entry.location == L::appBundle ? entry.app : std::nullopt, env));
  }
  list.push_back(StartupScanner::loginItemInApp(demoLoginA, std::string("com.syncco.FileSync.helper"), "FileSyncHelper",
                                                std::string("FileSyncHelper"),
                                                std::string("/Applications/FileSync.app"), env));
  list.push_back(StartupScanner::loginItemInApp(demoLoginB, std::string("com.tilerco.TilerLauncher"), "TilerLauncher",
                                                std::string("TilerLauncher"),
                                                std::string("/Applications/Window Tiler.app"), env));
  list.push_back(
      StartupScanner::mainAppItem(apps().back(), std::string(demoOwnExecutable), LoginItemsStatus::enabled, env));
  return list;
}

std::expected<void, ToggleError> SimulatedStartupSource::disable(const StartupItem& item) const {
  if (item.location != L::userLaunchAgents || !item.plistPath)
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  std::lock_guard lock(lock_);
  disabled_.insert(withoutExtension(lastComponent(*item.plistPath)));
  return {};
}

std::expected<void, ToggleError> SimulatedStartupSource::enable(const StartupItem& item) const {
  if (item.location != L::disabledByOmbrelith || !item.plistPath)
    return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  std::lock_guard lock(lock_);
  disabled_.erase(withoutExtension(lastComponent(*item.plistPath)));
  return {};
}

}  // namespace ombrelith::startup

/*
 * Serves a fixed table of startup entries in place of the disk. items() feeds each row's text to
 * LinuxStartupSource's parsers along with a StartupEnvironment whose answers also come from
 * constants here. disable() and enable() write nothing to disk: both flip a file name in flipped_,
 * guarded by lock_, and the next items() call shows the row in its other state.
 */
#include "Startup/SimulatedStartupSource.h"

#include <filesystem>

#include "Startup/LinuxStartupSource.h"

namespace ombrelith::startup {

namespace {

using P = SimulatedStartupSource::Place;

// The extra text lands right after the Exec line, so it must be whole lines ending in a newline,
// such as "X-GNOME-Autostart-enabled=false\n".
std::string demoAutostart(const char* name, const std::string& exec, const char* more = "") {
  return std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + exec + "\n" + more;
}

// The text ends inside the [Service] section, so extra text starts with keys of that section and
// may then open [Install]. Putting [Install] first would move a Restart= line out of [Service].
std::string demoUnit(const char* description, const std::string& execStart, const char* more = "") {
  return std::string("[Unit]\nDescription=") + description + "\n\n[Service]\nExecStart=" + execStart + "\n" + more;
}

// Must stay above the strings built from it: globals in one source file are initialised in the
// order they are defined.
const std::string demoHome = SimulatedStartupSource::home;
const std::string demoSync = demoHome + "/.local/share/sync-daemon/syncd";
const std::string demoScript = demoHome + "/Scripts/backup_notes.py";
const std::string demoBrowserUpdater = demoHome + "/.local/share/BrowserCo/updater";
// Left out of the existing set in environment(), so exists() answers false for it and its entry
// points at a missing program.
const std::string demoOldUpdater = demoHome + "/.local/share/BrowserCo/old-updater";
constexpr const char* demoDatabase = "/home/linuxbrew/.linuxbrew/opt/exampledb/bin/exampledb";
constexpr const char* demoFileSync = "/opt/FileSync/filesync";
// The autostart entry names only "window-tiler", so this full path has to be in the existing set
// for a search of /usr/bin to find it.
constexpr const char* demoTiler = "/usr/bin/window-tiler";
constexpr const char* demoCreative = "/opt/CreativeSuite/desktop-service";
constexpr const char* demoMeetUpdater = "/opt/Meetings/updater";
constexpr const char* demoMeetDaemon = "/opt/Meetings/meetings-daemon";
constexpr const char* demoOffice = "/opt/OfficeCo/autoupdate";
constexpr const char* demoNetd = "/opt/containerco/bin/netd";
constexpr const char* demoNotes = "/usr/bin/notes-sync";

std::filesystem::path demoFolder(P place) {
  switch (place) {
    case P::userAutostart:
      return demoHome + "/.config/autostart";
    case P::systemAutostart:
      return "/etc/xdg/autostart";
    case P::userUnits:
      return demoHome + "/.config/systemd/user";
    case P::adminUserUnits:
      return "/etc/systemd/user";
    case P::systemUnits:
      return "/etc/systemd/system";
  }
  // Reached only by a value outside the enumerators; every named place returns above.
  return {};
}

// The two places whose entries can be switched; demoEntry() refuses a match anywhere else.
bool isUserPlace(P place) { return place == P::userAutostart || place == P::userUnits; }

}  // namespace

// Each row gives file name, place, text, then optionally the timer text and whether the unit is
// enabled; notes-sync is the row that starts disabled. File names must be unique across all
// places, because flipped_ and demoEntry() identify a row by name alone. Text may be absent, as
// for legacy-agent.
const std::vector<SimulatedStartupSource::Entry>& SimulatedStartupSource::entries() {
  static const std::vector<Entry> table{
      {"exampledb.service", P::userUnits,
       demoUnit("Example database server",
                std::string(demoDatabase) + " -D /home/linuxbrew/.linuxbrew/var/exampledb",
                "Restart=always\n\n[Install]\nWantedBy=default.target\n")},
      {"sync-daemon.service", P::userUnits,
       demoUnit("Sync daemon", demoSync, "Restart=on-failure\n\n[Install]\nWantedBy=default.target\n")},
      {"com.browserco.WebBrowser.updater.service", P::userUnits,
       demoUnit("Web Browser updater", demoBrowserUpdater + " --wake-all"),
       std::string("[Timer]\nOnBootSec=5min\nOnUnitActiveSec=1h\n")},
      {"notes-sync.service", P::userUnits,
       demoUnit("Notes sync", demoNotes, "\n[Install]\nWantedBy=default.target\n"), std::nullopt, false},
      {"com.officeco.autoupdate.service", P::adminUserUnits,
       demoUnit("Office updates", std::string(demoOffice) + " --from-agent"),
       std::string("[Timer]\nOnUnitActiveSec=2h\n")},
      {"containerco-netd.service", P::systemUnits,
       demoUnit("Containers network daemon", demoNetd, "Restart=always\n\n[Install]\nWantedBy=multi-user.target\n")},
      {"meetco-daemon.service", P::systemUnits, demoUnit("Meetings daemon", demoMeetDaemon)},
      {"oldvpn-helper.service", P::systemUnits,
       demoUnit("Old VPN helper", "/opt/oldvpn/bin/helper",
                "Restart=always\n\n[Install]\nWantedBy=multi-user.target\n")},
      {"legacy-agent.service", P::systemUnits, std::nullopt},
      {"org.syncco.FileSync.desktop", P::userAutostart,
       demoAutostart("FileSync", std::string(demoFileSync) + " --background")},
      {"com.tilerco.WindowTiler.desktop", P::userAutostart,
       demoAutostart("Window Tiler", "window-tiler", "X-GNOME-Autostart-enabled=false\n")},
      {"backup-notes.desktop", P::userAutostart, demoAutostart("Back Up Notes", "/usr/bin/python3 " + demoScript)},
      {"com.browserco.oldupdater.desktop", P::userAutostart, demoAutostart("Browser Updater", demoOldUpdater)},
      {"com.creativeco.CreativeSuite.desktop", P::systemAutostart,
       demoAutostart("Creative Suite Desktop Service", std::string(demoCreative) + " --at-login")},
      {"com.meetco.Meetings.updater.desktop", P::systemAutostart,
       demoAutostart("Meetings Updater", std::string(demoMeetUpdater) + " --check")},
  };
  return table;
}

// The IDs matter for matching by label: with StartupResolution::appForLabel,
// "com.meetco.Meetings.updater" finds nothing at four pieces, then matches "com.meetco.Meetings"
// at three.
const std::vector<InstalledApp>& SimulatedStartupSource::apps() {
  static const std::vector<InstalledApp> table{
      {"Web Browser", "com.browserco.WebBrowser", "/usr/share/applications/com.browserco.WebBrowser.desktop"},
      {"FileSync", "org.syncco.FileSync", "/usr/share/applications/org.syncco.FileSync.desktop"},
      {"Containers", "com.containerco.Containers", "/usr/share/applications/com.containerco.Containers.desktop"},
      {"Creative Suite", "com.creativeco.CreativeSuite",
       "/usr/share/applications/com.creativeco.CreativeSuite.desktop"},
      {"Meetings", "com.meetco.Meetings", "/usr/share/applications/com.meetco.Meetings.desktop"},
      {"Window Tiler", "com.tilerco.WindowTiler", "/usr/share/applications/com.tilerco.WindowTiler.desktop"},
      {"Office Updates", "com.officeco.autoupdate", "/usr/share/applications/com.officeco.WordProcessor.desktop"},
      {"Ombrelith", "app.ombrelith.Ombrelith", "/usr/share/applications/app.ombrelith.Ombrelith.desktop"},
  };
  return table;
}

StartupEnvironment SimulatedStartupSource::environment() {
  // Static so that the exists callback below can use it without a capture and still work after
  // this function has returned.
  static const std::set<std::string> existing{
      demoSync,  demoScript, demoBrowserUpdater, demoDatabase,   demoFileSync, demoTiler, demoCreative,
      demoMeetUpdater, demoMeetDaemon, demoOffice, demoNetd, demoNotes, "/usr/bin/python3"};
  StartupEnvironment env;
  env.home = home;
  env.apps = apps();
  env.exists = [](const std::string& path) { return existing.contains(path); };
  // No fallback lookup, so apps() is the whole list of apps that a path can match.
  env.appAt = [](const std::string&) -> std::optional<InstalledApp> { return std::nullopt; };
  env.loginItemsStatus = [](const std::string&) -> std::optional<LoginItemsStatus> { return std::nullopt; };
  // These paths are also in the existing set; a program that runs but is missing would contradict
  // itself.
  env.runningExecutables = {demoDatabase, demoSync, demoFileSync, demoCreative, demoNetd, demoMeetDaemon};
  // Paths resolve to themselves, so a running check must match the listed path exactly.
  env.resolveSymlinks = [](const std::string& path) { return path; };
  return env;
}

std::vector<StartupItem> SimulatedStartupSource::items() const {
  // Copied under the lock so that the parsing below runs without it; a switch made meanwhile shows
  // in the next call.
  std::set<std::string> flipped;
  {
    std::lock_guard lock(lock_);
    flipped = flipped_;
  }
  const StartupEnvironment env = environment();
  const auto userAutostart = demoFolder(P::userAutostart);
  // A sibling of the autostart folder: the parent of ~/.config/autostart is ~/.config, and the
  // disabled folder's name is added to that.
  const auto parked = userAutostart.parent_path() / std::string(AutostartToggle::disabledFolderName);
  std::vector<StartupItem> list;
  for (const auto& entry : entries()) {
    // Membership means "differs from the table", not "off". The two agree for autostart entries,
    // while units combine it with their enabled value below.
    const bool off = flipped.contains(entry.file);
    switch (entry.place) {
      case P::userAutostart:
      case P::systemAutostart: {
        // Only the user's own autostart files appear in the parked folder, under the disabled
        // location; system-wide ones keep their place.
        const bool isParked = off && entry.place == P::userAutostart;
        const auto location = isParked                           ? StartupLocation::disabledByOmbrelith
                              : entry.place == P::userAutostart ? StartupLocation::userLaunchAgents
                                                                : StartupLocation::launchAgents;
        const auto folder = isParked ? parked : demoFolder(entry.place);
        // The parser may return no item, and such a row is left out of the list. Absent text is
        // passed as an empty string.
        if (auto item = LinuxStartupSource::autostartItem(folder / entry.file, entry.text.value_or(""), location, env))
          list.push_back(std::move(*item));
        break;
      }
      case P::userUnits:
      case P::adminUserUnits:
      case P::systemUnits: {
        const auto location = entry.place == P::userUnits        ? StartupLocation::userLaunchAgents
                              : entry.place == P::adminUserUnits ? StartupLocation::launchAgents
                                                                 : StartupLocation::launchDaemons;
        const auto kind = entry.place == P::systemUnits ? StartupKind::daemon : StartupKind::agent;
        // The comparison acts as an exclusive or. notes-sync has enabled false: unflipped, false
        // != false gives false, and flipped, false != true gives true. A row with enabled true
        // works the other way round.
        list.push_back(LinuxStartupSource::unitItem(demoFolder(entry.place) / entry.file, entry.text, entry.timer,
                                                    false, location, kind, entry.enabled != off, env));
        break;
      }
    }
  }
  return list;
}

namespace {

// Looks only at the file name because a parked item has a different folder from its table row. The
// pointer leads into the static table, so it stays valid after the call.
const SimulatedStartupSource::Entry* demoEntry(const StartupItem& item) {
  if (!item.plistPath) return nullptr;
  const auto file = std::filesystem::path(*item.plistPath).filename().string();
  for (const auto& entry : SimulatedStartupSource::entries())
    if (entry.file == file && isUserPlace(entry.place)) return &entry;
  return nullptr;
}

}  // namespace

// Needs an item from a fresh items() call: canDisable() judges the item as passed, not flipped_,
// so repeating the call with the same item flips the row back.
std::expected<void, ToggleError> SimulatedStartupSource::disable(const StartupItem& item) const {
  const Entry* entry = demoEntry(item);
  if (!item.canDisable() || !entry) return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  std::lock_guard lock(lock_);
  // insert() reports false when the name is already there, and the name is then erased. Disabling
  // exampledb.service adds it and enabling removes it; for notes-sync.service enabling adds and
  // disabling removes.
  if (!flipped_.insert(entry->file).second) flipped_.erase(entry->file);
  return {};
}

// Differs from disable() only in the check. The flip is the same because flipped_ records a
// difference from the table, not a direction.
std::expected<void, ToggleError> SimulatedStartupSource::enable(const StartupItem& item) const {
  const Entry* entry = demoEntry(item);
  if (!item.canEnable() || !entry) return std::unexpected(ToggleError{ToggleError::Kind::notInFolder, item.name});
  std::lock_guard lock(lock_);
  if (!flipped_.insert(entry->file).second) flipped_.erase(entry->file);
  return {};
}

}  // namespace ombrelith::startup

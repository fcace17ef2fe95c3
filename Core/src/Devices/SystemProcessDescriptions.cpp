/*
 * Looks up a plain description of a system process by its name. The rows group the names under
 * each text, and the first lookup that needs them turns them into a hash map that later lookups
 * share. A name that extends one of the prefix families is reduced to its base before the map is
 * asked; any other name must match exactly, including case. The text found is a catalog key, and
 * it is translated only when it is returned.
 */
#include "Core/Devices/SystemProcessDescriptions.h"

#include <unordered_map>
#include <vector>

#include "Core/Foundation/Localized.h"

namespace ombrelith::core {

namespace {

// Base names whose numbered or suffixed workers take the base's description.
constexpr std::string_view prefixFamilies[] = {"spotlightknowledged", "com.apple.WebKit.WebContent", "mediaanalysisd",
                                               "gvfsd", "xdg-desktop-portal"};

// One row: a text and the names that share it. It exists only while the map is built.
struct Description {
  std::string_view text;
  std::vector<std::string_view> names;
};

// Each description is a key of the strings catalog. Translators: what a
// system process does. The names are those the app shows: the kernel cuts a
// command name at 15 bytes, and a longer one is rebuilt from the program's
// file name, except for a script, whose interpreter is the program
// ("unattended-upgr"). The macOS names stay so that the same list holds
// wherever it runs.
const std::unordered_map<std::string_view, std::string_view>& table() {
  // Initialized on the first call; C++ guarantees that this happens once even when several threads
  // arrive together. The map is constant afterwards, so reading it needs no lock.
  static const auto map = [] {
    // These rows are gone once the lambda returns, yet the map may keep their views, because every
    // text and name is a string literal and lives as long as the program. A row built from a
    // temporary std::string would leave the map dangling.
    const Description descriptions[] = {
        {"Spotlight indexing", {"mds", "mds_stores", "mdworker", "mdworker_shared", "mdbulkimport", "corespotlightd"}},
        {"Spotlight learning what's in your files",
         {"spotlightknowledged", "knowledgeconstructiond", "knowledge-agent"}},
        {"Photos analyzing your library", {"photoanalysisd", "mediaanalysisd", "photolibraryd"}},
        {"Time Machine backing up", {"backupd", "backupd-helper"}},
        {"iCloud syncing", {"bird", "cloudd", "fileproviderd"}},
        {"Checking for or downloading macOS updates", {"softwareupdated", "SoftwareUpdateNotificationManager"}},
        {"Downloads apps asked for in the background", {"nsurlsessiond"}},
        {"Drawing everything on screen",
         {"WindowServer", "Xorg", "Xwayland", "gnome-shell", "kwin_wayland", "kwin_x11", "mutter"}},
        {"The system core; also holds the processor back to keep the computer cool", {"kernel_task"}},
        {"Sound", {"coreaudiod", "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio"}},
        {"Bluetooth", {"bluetoothd"}},
        {"Wi-Fi", {"airportd", "wifid", "wifianalyticsd", "wpa_supplicant", "iwd"}},
        {"Checking apps and downloads are safe",
         {"syspolicyd", "trustd", "XprotectService", "XProtectPluginService", "MRT"}},
        {"Siri Suggestions learning your habits", {"biomed", "BiomeAgent", "suggestd", "duetexpertd", "coreduetd"}},
        {"Recording a crash or a hang", {"ReportCrash", "spindump", "diagnosticd"}},
        {"Keeping track of changed files", {"fseventsd"}},
        {"Writing the system log", {"logd", "systemd-journald"}},
        {"AirDrop, Handoff and Continuity", {"sharingd", "rapportd"}},
        {"Messages", {"IMDPersistenceAgent", "imagent"}},
        {"Decoding or encoding video", {"VTDecoderXPCService", "VTEncoderXPCService"}},
        {"A web page in Safari or an app", {"com.apple.WebKit.WebContent"}},
        {"Graphics for web pages", {"com.apple.WebKit.GPU"}},
        {"iCloud Photos syncing", {"cloudphotod"}},
        {"Web page downloads", {"com.apple.WebKit.Networking"}},
        {"Sleep and power", {"powerd"}},
        {"Starts and watches every other process", {"launchd", "systemd"}},
        {"Now Playing and media keys", {"mediaremoted", "nowplaying"}},
        // The processes of a Linux desktop.
        {"Logins, sessions and sleep", {"systemd-logind"}},
        {"Setting up devices as they are plugged in", {"systemd-udevd"}},
        {"Looking up web addresses", {"systemd-resolved"}},
        {"Keeping the clock right", {"systemd-timesyncd", "chronyd", "ntpd"}},
        {"Ending apps before memory runs out", {"systemd-oomd"}},
        {"Passing messages between apps and the system", {"dbus-daemon", "dbus-broker", "dbus-broker-launch"}},
        {"The desktop's panels and wallpaper", {"plasmashell"}},
        {"File search indexing",
         {"tracker-miner-fs-3", "tracker-extract-3", "localsearch-3", "localsearch-extractor-3", "baloo_file",
          "baloo_file_extractor"}},
        {"Network connections", {"NetworkManager"}},
        {"Printing", {"cupsd", "cups-browsed"}},
        {"Checking for or downloading updates",
         {"packagekitd", "unattended-upgr", "unattended-upgrade", "unattended-upgrades"}},
        {"Lets apps open files, share the screen and ask for permissions", {"xdg-desktop-portal"}},
        {"Asking for your password when an app needs permission", {"polkitd"}},
        {"Disks and USB drives", {"udisksd"}},
        {"Battery and power", {"upowerd"}},
        {"User accounts", {"accounts-daemon"}},
        {"The login screen", {"gdm", "gdm3", "sddm", "lightdm"}},
        {"Running scheduled tasks", {"cron", "crond"}},
        {"Remote logins", {"sshd"}},
        {"Finding printers and other devices on the network", {"avahi-daemon"}},
        {"Mobile broadband", {"ModemManager"}},
        {"Display colors", {"colord"}},
        {"Network and trash folders in Files", {"gvfsd"}},
        {"Calendars and contacts",
         {"evolution-data-server", "evolution-source-registry", "evolution-calendar-factory",
          "evolution-addressbook-factory", "evolution-alarm-notify"}},
        {"Installing and updating snap apps", {"snapd"}},
        {"Installing and running Flatpak apps", {"flatpak", "flatpak-session-helper", "flatpak-system-helper"}},
    };
    std::unordered_map<std::string_view, std::string_view> byName;
    // One entry per name, so the "Printing" row yields "cupsd" and "cups-browsed" with the same
    // text. emplace does not overwrite: if a name is listed twice, the earlier row wins.
    for (const auto& d : descriptions)
      for (std::string_view name : d.names) byName.emplace(name, d.text);
    return byName;
  }();
  return map;
}

}  // namespace

std::optional<std::string> SystemProcesses::describe(std::string_view name) {
  // The families come before the map, so a row for a suffixed name such as "gvfsd-trash" would not
  // be reached. Every base needs its own row, or its workers would have no description either.
  for (std::string_view base : prefixFamilies) {
    // The size test comes first, as name[base.size()] is read next. "gvfsd-trash" has '-' after
    // the base and takes the "gvfsd" text, while "gvfsdx" goes on to the map. The recursion ends
    // after one step, since no base extends another.
    if (name.size() > base.size() && name.substr(0, base.size()) == base &&
        (name[base.size()] == '.' || name[base.size()] == '-'))
      return describe(base);
  }
  const auto& byName = table();
  auto found = byName.find(name);
  if (found == byName.end()) return std::nullopt;
  // The map holds the untranslated key, so it does not depend on the language in use when it was
  // built.
  return localized(found->second);
}

}  // namespace ombrelith::core

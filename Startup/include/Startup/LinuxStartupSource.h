#pragma once

// The startup items of this system, in the same model as launchd's: XDG
// autostart entries are login items, systemd user units are agents and
// system units are daemons. Unit files are read as files from their folders
// (no service manager is asked), so fixture trees serve as well as the real
// folders. ExecStart is the program, an [Install] section that a target wants
// means it runs at load, Restart= keeps it alive and a timer of the same name
// gives its schedule.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Startup/StartupSource.h"
#include "Startup/UserLaunchAgentToggle.h"

namespace ombrelith::startup {

// An INI-style key file as desktop entries and unit files are written: groups
// of "Key=Value" lines. Every value of a key is kept in order (units repeat
// keys); comments, blank lines and lines outside a group are skipped, and
// localized keys ("Name[de]") are left out.
struct KeyFile {
  std::map<std::string, std::map<std::string, std::vector<std::string>>> groups;
  static KeyFile parse(std::string_view text);
  // The first value of a key, or nothing.
  std::optional<std::string> value(std::string_view group, std::string_view key) const;
  std::vector<std::string> values(std::string_view group, std::string_view key) const;
};

// A command line of Exec= or ExecStart= split into words: quotes and
// backslash escapes undone, field codes ("%f", "%U") dropped, and the prefixes
// systemd allows before the program ("-", "@", ":", "+", "!") removed.
std::vector<std::string> splitCommandLine(std::string_view line);

class LinuxStartupSource final : public StartupSource {
 public:
  struct Folders {
    std::filesystem::path home;
    std::filesystem::path userAutostart;                   // ~/.config/autostart
    std::vector<std::filesystem::path> systemAutostart;    // /etc/xdg/autostart
    std::filesystem::path userUnits;                       // ~/.config/systemd/user
    std::filesystem::path adminUserUnits;                  // /etc/systemd/user
    std::filesystem::path adminSystemUnits;                // /etc/systemd/system
    std::vector<std::filesystem::path> vendorUserUnits;    // /usr/lib/systemd/user
    std::vector<std::filesystem::path> vendorSystemUnits;  // /usr/lib/systemd/system
    static Folders standard();
  };

  LinuxStartupSource(Folders folders, std::function<std::set<std::string>()> runningExecutables);

  std::vector<StartupItem> items() const override;
  // Service units the system ships that nothing here enabled.
  int macOSItemCount() const override;

  // A unit from its texts: `timerText` is the timer of the same name, if
  // any, and `masked` says the file is a link to /dev/null; `enabled` says a
  // target's folder links it.
  static StartupItem unitItem(const std::filesystem::path& file, const std::optional<std::string>& text,
                              const std::optional<std::string>& timerText, bool masked, StartupLocation location,
                              StartupKind kind, bool enabled, const StartupEnvironment& environment);
  static std::optional<StartupItem> autostartItem(const std::filesystem::path& file, std::string_view text,
                                                  StartupLocation location, const StartupEnvironment& environment);
  const Folders& folders() const { return folders_; }

 private:
  Folders folders_;
  std::function<std::set<std::string>()> runningExecutables_;
};

// Switches the user's autostart entries off and on in the freedesktop way:
// the entry is parked in "autostart (Disabled by Ombrelith)" and a copy marked
// Hidden=true takes its place, so an entry of the same name in the system's
// folders stays hidden too. System files are never touched.
class AutostartToggle final : public StartupItemToggling {
 public:
  static constexpr std::string_view disabledFolderName = "autostart (Disabled by Ombrelith)";
  static constexpr std::string_view markerKey = "X-Ombrelith-Disabled";

  explicit AutostartToggle(std::filesystem::path userAutostart);
  std::filesystem::path disabledDirectory() const;

  std::expected<void, ToggleError> disable(const StartupItem& item) const override;
  std::expected<void, ToggleError> enable(const StartupItem& item) const override;

 private:
  std::filesystem::path folder_;
};

}  // namespace ombrelith::startup

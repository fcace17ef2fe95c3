#pragma once

// Switches the user's own systemd units off and on the way systemctl --user
// does: the user's service manager, reached on the session bus, disables or
// enables the unit file (removing or adding its links in the user's unit
// folder) and then reloads. Only unit files in the user's own folder are
// switched, so no file of the system is ever touched. Without a session bus
// or a service manager on it, the toggle answers "unavailable".

#include <expected>
#include <filesystem>
#include <functional>

#include "Platform/Bus.h"
#include "Startup/LinuxStartupSource.h"
#include "Startup/StartupItem.h"
#include "Startup/UserLaunchAgentToggle.h"

namespace ombrelith::startup {

class UserUnitToggle final : public StartupItemToggling {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;

  // Whether an item is one of the user's own unit files: those this toggle
  // switches, and whose "not registered" state means switched off.
  static bool isUserUnit(const StartupItem& item, const std::filesystem::path& userUnits);

  explicit UserUnitToggle(std::filesystem::path userUnits, BusOpener open = platform::Bus::session);

  std::expected<void, ToggleError> disable(const StartupItem& item) const override;
  std::expected<void, ToggleError> enable(const StartupItem& item) const override;

 private:
  std::expected<void, ToggleError> change(const StartupItem& item, bool on) const;

  std::filesystem::path folder_;
  BusOpener open_;
};

// The toggle for this system's startup items: autostart entries are parked
// aside, the user's units are switched by their service manager.
class LinuxStartupToggle final : public StartupItemToggling {
 public:
  LinuxStartupToggle(const LinuxStartupSource::Folders& folders,
                     UserUnitToggle::BusOpener open = platform::Bus::session)
      : autostart_(folders.userAutostart), units_(folders.userUnits, std::move(open)) {}

  std::expected<void, ToggleError> disable(const StartupItem& item) const override {
    return item.plistPath && item.plistPath->ends_with(".service") ? units_.disable(item) : autostart_.disable(item);
  }
  std::expected<void, ToggleError> enable(const StartupItem& item) const override {
    return item.plistPath && item.plistPath->ends_with(".service") ? units_.enable(item) : autostart_.enable(item);
  }

 private:
  AutostartToggle autostart_;
  UserUnitToggle units_;
};

}  // namespace ombrelith::startup

#pragma once

// Registering the app with the system: itself as a login item (an XDG
// autostart entry), the privileged helper (its installed socket unit,
// enabled and started through systemd's bus interface, where polkit decides
// and may ask), and whether accessory batteries can be read (BlueZ answering
// on the system bus: Linux asks no per-app Bluetooth permission).

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "Core/Foundation/Paths.h"
#include "Platform/Bus.h"
#include "UI/Shell/AppControls.h"

namespace ombrelith::recorders {

using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;

class LaunchAtLogin {
 public:
  // The entry goes to $XDG_CONFIG_HOME/autostart; `program` is what it starts.
  explicit LaunchAtLogin(std::filesystem::path program, core::EnvironmentLookup env = core::processEnvironment());

  static constexpr std::string_view entryName = "app.ombrelith.Ombrelith.desktop";

  // Writes the entry atomically (on) or removes it (off). False on failure,
  // which is logged.
  bool set(bool on);
  // The entry exists and is not marked Hidden.
  bool isEnabled() const;
  // An autostart entry never waits for anyone's approval here.
  static bool needsApproval() { return false; }

  const std::filesystem::path& entry() const { return entry_; }

 private:
  std::filesystem::path program_;
  std::filesystem::path entry_;
};

class HelperRegistration {
 public:
  static constexpr std::string_view unitName = "app.ombrelith.helper.socket";

  explicit HelperRegistration(BusOpener systemBus = [] { return platform::Bus::system(); });

  // on when the unit is enabled, needsApproval when polkit wants an
  // administrator's answer, off otherwise (not enabled, not installed, or
  // systemd unreachable). Never needsSignedBuild: nothing is signed here.
  ui::HelperStatus status();
  // Enables and starts the unit (true), or stops and disables it (false);
  // a failure is logged. Answers the status afterwards, except that a
  // refusal for want of authorization answers needsApproval.
  ui::HelperStatus setEnabled(bool on);

 private:
  BusOpener systemBus_;
};

class BluetoothAccess {
 public:
  explicit BluetoothAccess(BusOpener systemBus = [] { return platform::Bus::system(); });
  // allowed when BlueZ owns its name on the system bus, else denied. Asks
  // nobody, so a request and the current access answer alike.
  ui::AccessoryBatteryAccess current();
  ui::AccessoryBatteryAccess request() { return current(); }

 private:
  BusOpener systemBus_;
};

}  // namespace ombrelith::recorders

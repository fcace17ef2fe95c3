#pragma once

// Registering the app with the system: itself as a login item (an XDG
// autostart entry), the privileged helper (its installed socket unit,
// enabled and started through systemd's bus interface, where polkit decides
// and may ask), and whether accessory batteries can be read (BlueZ answering
// on the system bus: Linux asks no per-app Bluetooth permission).

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Paths.h"
#include "Core/Records/AppControls.h"
#include "Platform/Bus.h"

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
  // The group the socket admits (the package creates it).
  static constexpr std::string_view groupName = "ombrelith";

  // Whether this user may use the socket: absent when so (a member of the
  // group now, root, or there is no such group to check), else the user's
  // login name, for the text that tells how to join.
  using MembershipCheck = std::function<std::optional<std::string>()>;

  explicit HelperRegistration(BusOpener systemBus = [] { return platform::Bus::system(); },
                              MembershipCheck outsideGroup = userOutsideHelperGroup);

  // on when the unit is enabled (with notInGroup when this user may not use
  // it), off otherwise, with why when systemd could not be asked or the unit
  // is not installed. Never needsSignedBuild: nothing is signed here, nor
  // needsApproval: nothing is asked. Blocks for up to 5 s.
  core::HelperState status();
  // Enables and starts the unit (true), or stops and disables it (false).
  // polkit may ask the user first, so this blocks until they answer (up to
  // two minutes a call). A failure is logged and answered with the status
  // afterwards and why: refused, not installed, no system bus, or systemd's
  // own words.
  core::HelperState setEnabled(bool on);

  // The check for the running process: its groups now, which a user added
  // to the group gains only at their next login.
  static std::optional<std::string> userOutsideHelperGroup();

 private:
  BusOpener systemBus_;
  MembershipCheck outsideGroup_;
};

class BluetoothAccess {
 public:
  explicit BluetoothAccess(BusOpener systemBus = [] { return platform::Bus::system(); });
  // allowed when BlueZ owns its name on the system bus; unavailable without
  // BlueZ or without a system bus. Never denied: Linux has no per-app
  // Bluetooth permission to refuse. Asks nobody, so a request and the
  // current access answer alike.
  core::AccessoryBatteryAccess current();
  core::AccessoryBatteryAccess request() { return current(); }

 private:
  BusOpener systemBus_;
};

}  // namespace ombrelith::recorders

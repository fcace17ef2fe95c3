#pragma once

// The app's controls as the settings, the onboarding and the menus reach
// them: Launch at Login through the autostart entry, the privileged helper
// through its systemd units (the process source follows every change),
// accessory-battery access through BlueZ, and the keyboard lock.

#include <functional>
#include <memory>

#include "App/HelperSwitch.h"
#include "Core/Records/AppControls.h"
#include "Recorders/Registration.h"

namespace ombrelith::app {

// What the controls act on; every member is needed.
struct ControlTargets {
  std::shared_ptr<recorders::LaunchAtLogin> launchAtLogin;
  std::shared_ptr<HelperSwitch> helper;
  std::shared_ptr<recorders::BluetoothAccess> bluetooth;
  std::function<void()> cleanKeyboard;
  // Whether an updater exists when the controls are made, and its check
  // (none: the check does nothing).
  bool updatesConfigured = false;
  std::function<void()> checkForUpdates;
};

// The hub's controls over the targets (cleanKeyboard must be set; an empty
// one is refused). A desktop has no settings page of login items to open, so
// that control does nothing.
core::AppControls makeAppControls(ControlTargets targets);

}  // namespace ombrelith::app

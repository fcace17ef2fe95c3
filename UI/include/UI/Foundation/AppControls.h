#pragma once

// The app's controls as the interface names them: the record itself is the
// program's (it makes it over the recorders' registrations, below the
// interface), see Core/Records/AppControls.h.

#include "Core/Records/AppControls.h"

namespace ombrelith::ui {

using core::AccessoryBatteryAccess;
using core::AppControls;
using core::HelperProblem;
using core::HelperState;
using core::HelperStatus;

// The controls of a build that has none of the app's: the screen gallery and
// the tests that draw a page over a hub of their own. Nothing is on, nothing
// can be switched, the helper needs a signed build. The app itself always
// hands the hub its real controls.
inline AppControls previewControls() {
  return {
      .isLaunchAtLoginEnabled = [] { return false; },
      .setLaunchAtLogin = [](bool) { return false; },
      .launchAtLoginNeedsApproval = [] { return false; },
      .openLoginItemsSettings = [] {},
      .updatesConfigured = false,
      .checkForUpdates = [] {},
      .helperStatus = [] { return HelperState(HelperStatus::needsSignedBuild); },
      .setHelper = [](bool) { return HelperState(HelperStatus::needsSignedBuild); },
      .accessoryBatteryAccess = [] { return AccessoryBatteryAccess::unavailable; },
      .requestAccessoryBatteryAccess = [] { return AccessoryBatteryAccess::unavailable; },
      .cleanKeyboard = [] {},
      .homebrewInstalled = [] { return false; },
  };
}

}  // namespace ombrelith::ui

#pragma once

// The app-level actions and states only the app program can provide (launch
// at login, updates, the privileged helper, accessory-battery access, the
// keyboard lock), as a record of closures. Every member has a default that
// does nothing, so previews and the hub before start-up work without them.

#include <functional>

namespace ombrelith::ui {

enum class HelperStatus { needsSignedBuild, off, needsApproval, on };
enum class AccessoryBatteryAccess { notAsked, allowed, denied, unavailable };

struct AppControls {
  std::function<bool()> isLaunchAtLoginEnabled = [] { return false; };
  std::function<bool(bool)> setLaunchAtLogin = [](bool) { return false; };
  std::function<bool()> launchAtLoginNeedsApproval = [] { return false; };
  std::function<void()> openLoginItemsSettings = [] {};
  bool updatesConfigured = false;
  std::function<void()> checkForUpdates = [] {};
  std::function<HelperStatus()> helperStatus = [] { return HelperStatus::needsSignedBuild; };
  std::function<HelperStatus(bool)> setHelper = [](bool) { return HelperStatus::needsSignedBuild; };
  std::function<AccessoryBatteryAccess()> accessoryBatteryAccess = [] { return AccessoryBatteryAccess::unavailable; };
  // Called off the interface thread: it may wait for the user's answer.
  std::function<AccessoryBatteryAccess()> requestAccessoryBatteryAccess = [] {
    return AccessoryBatteryAccess::unavailable;
  };
  std::function<void()> cleanKeyboard = [] {};
};

}  // namespace ombrelith::ui

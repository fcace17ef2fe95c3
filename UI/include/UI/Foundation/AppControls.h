#pragma once

// The app-level actions and states only the app program can provide (launch
// at login, updates, the privileged helper, accessory-battery access, the
// keyboard lock), as a record of closures. Every member has a default that
// does nothing, so previews and the hub before start-up work without them.

#include <functional>
#include <string>
#include <utility>

namespace ombrelith::ui {

enum class HelperStatus { needsSignedBuild, off, needsApproval, on };

// Why the helper is not in use, or cannot be used although it is on.
enum class HelperProblem {
  none,
  noSystemBus,   // systemd cannot be reached
  notInstalled,  // the helper's units are not installed
  refused,       // polkit did not allow the change
  notInGroup,    // on, but this user may not use its socket
  failed,        // anything else; `detail` has systemd's own words
};

// The helper's status and, where something stands in the way, why.
struct HelperState {
  HelperStatus status = HelperStatus::off;
  HelperProblem problem = HelperProblem::none;
  // notInGroup: the user's login name; failed: what systemd answered.
  std::string detail;

  HelperState() = default;
  // A bare status carries no problem.
  HelperState(HelperStatus status, HelperProblem problem = HelperProblem::none, std::string detail = {})
      : status(status), problem(problem), detail(std::move(detail)) {}
  friend bool operator==(const HelperState&, const HelperState&) = default;
};
enum class AccessoryBatteryAccess { notAsked, allowed, denied, unavailable };

struct AppControls {
  std::function<bool()> isLaunchAtLoginEnabled = [] { return false; };
  std::function<bool(bool)> setLaunchAtLogin = [](bool) { return false; };
  std::function<bool()> launchAtLoginNeedsApproval = [] { return false; };
  std::function<void()> openLoginItemsSettings = [] {};
  bool updatesConfigured = false;
  std::function<void()> checkForUpdates = [] {};
  // Both are called off the interface thread: systemd may take its time, and
  // a change may wait for the user to answer polkit's prompt.
  std::function<HelperState()> helperStatus = [] { return HelperStatus::needsSignedBuild; };
  std::function<HelperState(bool)> setHelper = [](bool) { return HelperStatus::needsSignedBuild; };
  std::function<AccessoryBatteryAccess()> accessoryBatteryAccess = [] { return AccessoryBatteryAccess::unavailable; };
  // Called off the interface thread: it may wait for the user's answer.
  std::function<AccessoryBatteryAccess()> requestAccessoryBatteryAccess = [] {
    return AccessoryBatteryAccess::unavailable;
  };
  std::function<void()> cleanKeyboard = [] {};
  // Whether Homebrew is installed: the texts and switches that name it show
  // only then.
  std::function<bool()> homebrewInstalled = [] { return false; };
};

}  // namespace ombrelith::ui

#pragma once

// The app-level actions and states only the app program can provide (launch
// at login, updates, the privileged helper, accessory-battery access, the
// keyboard lock), as a record of closures: the program makes it over the
// recorders' registrations and hands it to the interface. Every control is
// required: a record that leaves one out does not compile, and one given
// nothing to call is refused where it is made, so a control the app forgets
// fails at once rather than reading "off".

#include <functional>
#include <string>
#include <utility>

#include "Core/Foundation/Required.h"

namespace ombrelith::core {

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
  Required<std::function<bool()>> isLaunchAtLoginEnabled;
  Required<std::function<bool(bool)>> setLaunchAtLogin;
  Required<std::function<bool()>> launchAtLoginNeedsApproval;
  Required<std::function<void()>> openLoginItemsSettings;
  bool updatesConfigured = false;
  Required<std::function<void()>> checkForUpdates;
  // Both are called off the interface thread: systemd may take its time, and
  // a change may wait for the user to answer polkit's prompt.
  Required<std::function<HelperState()>> helperStatus;
  Required<std::function<HelperState(bool)>> setHelper;
  Required<std::function<AccessoryBatteryAccess()>> accessoryBatteryAccess;
  // Called off the interface thread: it may wait for the user's answer.
  Required<std::function<AccessoryBatteryAccess()>> requestAccessoryBatteryAccess;
  Required<std::function<void()>> cleanKeyboard;
  // Whether Homebrew is installed: the texts and switches that name it show
  // only then.
  Required<std::function<bool()>> homebrewInstalled;
};

}  // namespace ombrelith::core

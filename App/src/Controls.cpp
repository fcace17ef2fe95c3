#include "App/Controls.h"

#include "Projects/LiveInstalledSoftware.h"

namespace ombrelith::app {

core::AppControls makeAppControls(ControlTargets targets) {
  auto login = std::move(targets.launchAtLogin);
  auto helper = std::move(targets.helper);
  auto bluetooth = std::move(targets.bluetooth);
  // Without an updater (updatesConfigured false) there is nothing to check.
  auto checkForUpdates = targets.checkForUpdates ? std::move(targets.checkForUpdates) : std::function<void()>([] {});
  return {
      .isLaunchAtLoginEnabled = [login] { return login->isEnabled(); },
      .setLaunchAtLogin = [login](bool on) { return login->set(on); },
      .launchAtLoginNeedsApproval = [] { return recorders::LaunchAtLogin::needsApproval(); },
      // A desktop has no settings page of login items to open.
      .openLoginItemsSettings = [] {},
      .updatesConfigured = targets.updatesConfigured,
      .checkForUpdates = std::move(checkForUpdates),
      .helperStatus = [helper] { return helper->status(); },
      .setHelper = [helper](bool on) { return helper->set(on); },
      .accessoryBatteryAccess = [bluetooth] { return bluetooth->current(); },
      .requestAccessoryBatteryAccess = [bluetooth] { return bluetooth->request(); },
      // Refused here when the app gave none.
      .cleanKeyboard = std::move(targets.cleanKeyboard),
      .homebrewInstalled = [] { return projects::LiveInstalledSoftware::homebrewInstalled(); },
  };
}

}  // namespace ombrelith::app

#include "App/Controls.h"

#include "Projects/LiveInstalledSoftware.h"

namespace ombrelith::app {

ui::AppControls makeAppControls(ControlTargets targets) {
  ui::AppControls controls;
  auto login = std::move(targets.launchAtLogin);
  controls.isLaunchAtLoginEnabled = [login] { return login->isEnabled(); };
  controls.setLaunchAtLogin = [login](bool on) { return login->set(on); };
  controls.launchAtLoginNeedsApproval = [] { return recorders::LaunchAtLogin::needsApproval(); };
  controls.openLoginItemsSettings = [] {};
  controls.updatesConfigured = targets.updatesConfigured;
  // Without an updater the check does nothing.
  if (targets.checkForUpdates) controls.checkForUpdates = std::move(targets.checkForUpdates);
  auto helper = std::move(targets.helper);
  controls.helperStatus = [helper] { return helper->status(); };
  controls.setHelper = [helper](bool on) { return helper->set(on); };
  auto bluetooth = std::move(targets.bluetooth);
  controls.accessoryBatteryAccess = [bluetooth] { return bluetooth->current(); };
  controls.requestAccessoryBatteryAccess = [bluetooth] { return bluetooth->request(); };
  controls.cleanKeyboard = std::move(targets.cleanKeyboard);
  controls.homebrewInstalled = [] { return projects::LiveInstalledSoftware::homebrewInstalled(); };
  return controls;
}

}  // namespace ombrelith::app

/*
 * Packs the hub's alert state for the alerts page: getters that read it at each call, setters that
 * forward to the hub, and watch hooks on the matching change signals. The getters and setters hold
 * the hub by reference, so it has to outlive the struct.
 */
#include "UI/Pages/Alerts/AlertsView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {

// The written reference return types matter: without them the lambdas would deduce a value and
// copy the alert list or settings.
AlertsPageServices alertsPageServices(AppServices& hub) {
  return {
      .navigation = hub.navigation(),
      .preferences = hub.preferences(),
      .recentAlerts = [&hub]() -> const std::vector<core::Alert>& { return hub.recentAlerts(); },
      .reloadRecentAlerts = [&hub] { hub.reloadRecentAlerts(); },
      .watchRecentAlerts = watching(hub, &AppServices::recentAlertsChanged),
      .alertSettings = [&hub]() -> const core::AlertSettings& { return hub.alertSettings(); },
      .setAlertSettings = [&hub](core::AlertSettings settings) { hub.setAlertSettings(std::move(settings)); },
      .watchAlertSettings = watching(hub, &AppServices::alertSettingsChanged),
      .notificationPermission = [&hub] { return hub.notificationPermission(); },
      .refreshNotificationPermission = [&hub] { hub.refreshNotificationPermission(); },
      .watchNotificationPermission = watching(hub, &AppServices::notificationPermissionChanged),
      .watchHistoryGeneration = watching(hub, &AppServices::historyGenerationChanged),
  };
}

}  // namespace ombrelith::ui

/*
 * Packs the hub's settings, permission and history hooks for the settings window. Values that can
 * change are read through callbacks at each call and paired with watch hooks, so the struct itself
 * never goes stale. The callbacks hold the hub by reference.
 */
#include "UI/Shell/PageFactorySettings.h"

#include "UI/Pages/Settings/SettingsServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {

// notificationRequest returns the hub's stored callable without calling it, so asking for it
// doesn't yet request permission.
SettingsServices settingsServices(AppServices& hub) {
  return {
      .preferences = hub.preferences(),
      .metrics = hub.metrics(),
      .pages = hub.pageServices(),
      .controls = [&hub]() -> const AppControls& { return hub.controls(); },
      .alertSettings = [&hub]() -> const core::AlertSettings& { return hub.alertSettings(); },
      .setAlertSettings = [&hub](core::AlertSettings settings) { hub.setAlertSettings(std::move(settings)); },
      .watchAlertSettings = watching(hub, &AppServices::alertSettingsChanged),
      .alertedName = [&hub](const std::string& key) -> std::optional<std::string> {
        // Newest first.
        for (const auto& alert : hub.recentAlerts())
          if (alert.app.id == key && !alert.app.name.empty()) return alert.app.name;
        // Reached when no recent alert has both this key and a name. An alert with an empty name
        // is passed over: with names "" and then "Notes" under one key, the answer is "Notes".
        return std::nullopt;
      },
      .notificationPermission = [&hub] { return hub.notificationPermission(); },
      .refreshNotificationPermission = [&hub] { hub.refreshNotificationPermission(); },
      .watchNotificationPermission = watching(hub, &AppServices::notificationPermissionChanged),
      .notificationRequest = [&hub] { return hub.requestNotificationAuthorization; },
      .bumpHistoryGeneration = [&hub] { hub.bumpHistoryGeneration(); },
      .watchHistoryGeneration = watching(hub, &AppServices::historyGenerationChanged),
  };
}

}  // namespace ombrelith::ui

#pragma once

// What the settings window and the first-run sheet use of the app: the
// preferences, the live figures, the page services (where blocking work
// runs, the toast, the recorded history), the app's controls, the alert
// settings and the notification permission, each with its change, and the
// history's generation. What the app can replace while the window stands
// (its controls, its stores, the desktop's notification request) is read
// through a getter each time.

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"
#include "UI/Foundation/AppControls.h"
#include "UI/Foundation/Required.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class LiveMetrics;
class PageServices;

struct SettingsServices {
  // Runs `changed` (for as long as `context` lives) when one of them changes.
  using Watch = Required<std::function<void(QObject& context, std::function<void()> changed)>>;

  core::Preferences& preferences;
  LiveMetrics& metrics;
  PageServices& pages;
  Required<std::function<const AppControls&()>> controls;
  Required<std::function<const core::AlertSettings&()>> alertSettings;
  Required<std::function<void(core::AlertSettings settings)>> setAlertSettings;
  Watch watchAlertSettings;
  // The name the newest recent alert about a muted key gave it (an item
  // that started with the computer, a package, an agent): none when no
  // recent alert names the key.
  Required<std::function<std::optional<std::string>(const std::string& key)>> alertedName;
  Required<std::function<core::NotificationPermission()>> notificationPermission;
  Required<std::function<void()>> refreshNotificationPermission;
  Watch watchNotificationPermission;
  // The desktop's request for permission to notify, as the app has
  // installed it now; it may be called off the interface thread.
  Required<std::function<std::function<bool()>()>> notificationRequest;
  // After the history was deleted: its readers reload.
  Required<std::function<void()>> bumpHistoryGeneration;
  Watch watchHistoryGeneration;
};

}  // namespace ombrelith::ui

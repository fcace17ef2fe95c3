#pragma once

// What the Checkup page, its one-line summary and the tray's notices use of
// the app: the page services, the models of the other subjects a checkup
// reads (the protections, the installed software, the startup items, the
// projects, the storage scanner), the app's launch and login-item state, the
// notification permission and the diagnostic reports. Models that the app
// rebuilds when their source changes are read through a getter each time.

#include <functional>
#include <memory>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Stores.h"
#include "Core/Slowdown/MacReport.h"
#include "UI/Foundation/Required.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::storage {
class StorageScanning;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

class AppHistoryModel;
class OutdatedSoftwareModel;
class PageServices;
class ProjectsModel;
class SecurityModel;
class StartupModel;
class UnusualModel;

struct CheckupPageServices {
  PageServices& page;
  core::Preferences& preferences;
  AppHistoryModel& appHistory;
  UnusualModel& unusual;
  // When the app started, for a restart it missed.
  core::Date launchedAt;
  Required<std::function<bool()>> isLaunchAtLoginEnabled;
  Required<std::function<std::shared_ptr<storage::StorageScanning>()>> storageScanner;
  Required<std::function<core::NotificationPermission()>> notificationPermission;
  Required<std::function<void()>> refreshNotificationPermission;
  Required<std::function<std::shared_ptr<SecurityModel>()>> security;
  Required<std::function<OutdatedSoftwareModel&()>> software;
  Required<std::function<StartupModel&()>> startup;
  Required<std::function<ProjectsModel&()>> projects;
  // The diagnostic reports of the last `days` days, answered on the
  // interface thread.
  Required<std::function<void(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer)>>
      macReports;
  // The unused-apps sheet, which a finding opens.
  Required<std::function<void()>> openUnusedApps;
};

}  // namespace ombrelith::ui

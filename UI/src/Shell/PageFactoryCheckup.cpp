#include "UI/Pages/Checkup/CheckupServices.h"
#include "UI/Pages/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {

CheckupPageServices checkupPageServices(AppServices& hub) {
  return {
      .page = hub.pageServices(),
      .preferences = hub.preferences(),
      .appHistory = hub.appHistory(),
      .unusual = hub.unusual(),
      .launchedAt = hub.launchedAt(),
      .isLaunchAtLoginEnabled = [&hub] { return hub.controls().isLaunchAtLoginEnabled(); },
      .storageScanner = [&hub] { return hub.storageScanner(); },
      .notificationPermission = [&hub] { return hub.notificationPermission(); },
      .refreshNotificationPermission = [&hub] { hub.refreshNotificationPermission(); },
      .security = [&hub] { return hub.security(); },
      .software = [&hub]() -> OutdatedSoftwareModel& { return hub.software(); },
      .startup = [&hub]() -> StartupModel& { return hub.startup(); },
      .projects = [&hub]() -> ProjectsModel& { return hub.projects(); },
      .macReports =
          [&hub](double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer) {
            hub.macReports(days, now, std::move(answer));
          },
      .openUnusedApps = [&hub] { hub.unusedApps().open(hub); },
  };
}

}  // namespace ombrelith::ui

/*
 * Assembles the services for the checkup page and for the models and sheets around it.
 * quitRequestServices is the shared part, nested in the unused apps and slowdown sheet structs.
 * Plain fields are fetched once, when a struct is built; the callbacks ask the hub again at each
 * call, so they find a model that has been replaced meanwhile.
 */
#include "UI/Shell/PageFactoryCheckup.h"

#include <QPointer>

#include "UI/Shared/Checkup/CheckupServices.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

// A toast may be asked for after the hub is gone: the QPointer is null by then and the text is
// dropped.
QuitRequestServices quitRequestServices(AppServices& hub) {
  return {
      .metrics = hub.metrics(),
      .confirmedAction = hub.confirmedAction(),
      .showToast =
          [hub = QPointer<AppServices>(&hub)](const std::string& text) {
            if (hub) hub->showToast(text);
          },
      .signalsAnyProcess = [&hub] { return hub.signalsAnyProcess(); },
  };
}

// PageModels::buildOverPageServices builds its slowdown model from this, so hub.pageServices() has
// to be usable by then.
SlowdownServices slowdownServices(AppServices& hub) {
  return {.page = hub.pageServices(), .preferences = hub.preferences(), .launchedAt = hub.launchedAt()};
}

UnusedAppsServices unusedAppsServices(AppServices& hub) {
  return {.page = hub.pageServices(),
          .preferences = hub.preferences(),
          .launchedAt = hub.launchedAt(),
          .quit = quitRequestServices(hub)};
}

// The unused apps model is made in PageModels::buildOverPageServices, not in the constructor, so
// this can only be called after that step.
SlowdownSheetServices slowdownSheetServices(AppServices& hub) {
  return {.quit = quitRequestServices(hub),
          .navigation = hub.navigation(),
          .unusedApps = hub.models().unusedApps(),
          .appHistory = hub.models().appHistory()};
}

// Security comes through a callback because a source switch puts a new model in its place.
// Software, startup and projects return references: PageModels keeps those objects and changes the
// source inside them.
CheckupPageServices checkupPageServices(AppServices& hub) {
  return {
      .page = hub.pageServices(),
      .preferences = hub.preferences(),
      .appHistory = hub.models().appHistory(),
      .unusual = hub.models().unusual(),
      .launchedAt = hub.launchedAt(),
      .isLaunchAtLoginEnabled = [&hub] { return hub.controls().isLaunchAtLoginEnabled(); },
      .storageScanner = [&hub] { return hub.storageScanner(); },
      .notificationPermission = [&hub] { return hub.notificationPermission(); },
      .refreshNotificationPermission = [&hub] { hub.refreshNotificationPermission(); },
      .security = [&hub] { return hub.models().security(); },
      .software = [&hub]() -> OutdatedSoftwareModel& { return hub.models().software(); },
      .startup = [&hub]() -> StartupModel& { return hub.models().startup(); },
      .projects = [&hub]() -> ProjectsModel& { return hub.models().projects(); },
      .macReports =
          [&hub](double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer) {
            hub.macReports(days, now, std::move(answer));
          },
      .openUnusedApps = [&hub] { hub.models().unusedApps().open(); },
  };
}

}  // namespace ombrelith::ui

/*
 * Builds the startup page and supplies the facts for its report. The report's inputs are gathered
 * afresh at each call, so they follow changes in the hub's history and controls.
 */
#include "UI/Shell/PageFactoryStartup.h"

#include "Core/Records/HistoryStores.h"
#include "Platform/SystemFacts.h"
#include "UI/Pages/Startup/StartupView.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

StartupPageServices startupPageServices(AppServices& hub) {
  return {.model = hub.models().startup(),
          .appHistory = hub.models().appHistory(),
          .reportInputs =
              [&hub] {
                StartupReport::Inputs inputs;
                inputs.isSimulated = hub.metrics().isSimulated();
                inputs.bootTime = platform::bootTime();
                // Boot time is read at once, but login time is passed as a function and looked up
                // only if the report calls it.
                inputs.loginTime = [] { return platform::loginTime(); };
                inputs.isLaunchAtLoginEnabled = hub.controls().isLaunchAtLoginEnabled;
                // The cast gives null when the hub's history isn't a DailyHistoryStore, so the
                // report has to allow for having no history.
                inputs.history = std::dynamic_pointer_cast<core::DailyHistoryStore>(hub.history());
                inputs.preferences = &hub.preferences();
                return inputs;
              },
          .runner = hub.runner(),
          .now = [] { return core::ReferenceClock::now(); }};
}

QWidget* makeStartupPage(AppServices& hub) { return new StartupView(startupPageServices(hub)); }

}  // namespace ombrelith::ui

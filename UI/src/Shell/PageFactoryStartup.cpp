// The Startup page's services taken from the hub.

#include "Core/Records/HistoryStores.h"
#include "Platform/SystemFacts.h"
#include "UI/Pages/Startup/StartupView.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

StartupPageServices startupPageServices(AppServices& hub) {
  return {hub.appHistory(),
          [&hub] {
            StartupReport::Inputs inputs;
            inputs.isSimulated = hub.metrics().isSimulated();
            inputs.bootTime = platform::bootTime();
            inputs.loginTime = [] { return platform::loginTime(); };
            inputs.isLaunchAtLoginEnabled = hub.controls().isLaunchAtLoginEnabled;
            inputs.history = std::dynamic_pointer_cast<core::DailyHistoryStore>(hub.history());
            inputs.preferences = &hub.preferences();
            return inputs;
          },
          hub.runner(), [] { return core::ReferenceClock::now(); }};
}

}  // namespace ombrelith::ui

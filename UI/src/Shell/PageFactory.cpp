#include "UI/Shell/PageFactory.h"

#include "UI/Pages/Agents/AgentsView.h"
#include "UI/Pages/Alerts/AlertsView.h"
#include "UI/Pages/Checkup/CheckupView.h"
#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Pages/Overview/OverviewView.h"
#include "UI/Pages/Projects/ProjectsView.h"
#include "UI/Pages/Security/ProfilesCard.h"
#include "UI/Pages/Security/ProfilesModel.h"
#include "UI/Pages/Security/SecurityView.h"
#include "UI/Pages/Startup/StartupView.h"
#include "UI/Pages/Storage/StorageView.h"
#include "UI/Pages/Volume/VolumeView.h"
#include "UI/Shared/Day/TodayCard.h"
#include "UI/Shared/Security/SecurityModel.h"
#include "UI/Shared/Security/UnlocksCard.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state) {
  if (const auto tab = metricTab(item))
    return new MetricTabPage(*tab,
                             {services.metrics(), services.hotspot(), services.appHistory(), state, &services,
                              &services.mountedDrives()},
                             services.pageServices());
  if (item == SidebarItem::overview) return new OverviewView(services);
  if (item == SidebarItem::devices) return new DevicesPage(services.devices(), services.pageServices());
  if (item == SidebarItem::alerts) return new AlertsView(services);
  if (item == SidebarItem::volume) return new VolumeView(services.pageServices(), services.metrics());
  if (item == SidebarItem::checkup) return new CheckupView(services);
  if (item == SidebarItem::security) {
    auto* page = new SecurityView(services.security().get());
    page->addUnlocksCard(new UnlocksCard(services.unlocks(), services.runner()));
    page->addProfilesCard(new ProfilesCard(services.profiles(), services.runner()));
    QObject::connect(&services, &AppServices::pageModelsChanged, page,
                     [page, &services] { page->followModel(services.security().get()); });
    return page;
  }
  if (item == SidebarItem::startup) return new StartupView(services.startup(), startupPageServices(services));
  if (item == SidebarItem::projects) {
    auto* page = new ProjectsView(
        {services.projects(), services.confirmedAction(), services.navigation(), services.runner(),
         [&services] { return services.remoteSessions(); }, [&services] { return services.homebrewServices(); },
         [&services] { return services.localDatabases(); }, [&services] { return services.projectGlance(); },
         [&services] { return services.history(); }, [&services] { return services.projectSpace(); },
         &services.containers(), [&services] { return services.devDevices(); },
         [&services] { return services.devTools(); }, &services});
    QObject::connect(&services, &AppServices::pageModelsChanged, page, &ProjectsView::modelsReplaced);
    return page;
  }
  if (item == SidebarItem::agents)
    return new AgentsView(services.agents(), services.confirmedAction(), services.pageServices());
  if (item == SidebarItem::history) {
    auto* page = new HistoryView(
        {services.metrics(), services.appHistory(), services.preferences(),
         [&services](double days, core::Date now, auto answer) { services.macReports(days, now, std::move(answer)); }},
        services.pageServices(), state.range());
    QObject::connect(&state, &MainWindowState::rangeChanged, page, [page, &state] { page->setRange(state.range()); });
    return page;
  }
  if (item == SidebarItem::storage) {
    auto* page = new StorageView({services.storage(), &services.photosLibrary(), services.preferences(),
                                  [&services] { return services.history(); }, &services.navigation()});
    QObject::connect(&services, &AppServices::pageModelsChanged, page, &StorageView::followModel);
    return page;
  }
  return nullptr;
}

}  // namespace ombrelith::ui

#include "UI/Shell/PageFactory.h"

#include "UI/Pages/Alerts/AlertsView.h"
#include "UI/Pages/Checkup/CheckupView.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryAgents.h"
#include "UI/Shell/PageFactoryDevices.h"
#include "UI/Shell/PageFactoryHistory.h"
#include "UI/Shell/PageFactoryMetrics.h"
#include "UI/Shell/PageFactoryOverview.h"
#include "UI/Shell/PageFactoryProjects.h"
#include "UI/Shell/PageFactorySecurity.h"
#include "UI/Shell/PageFactoryStartup.h"
#include "UI/Shell/PageFactoryStorage.h"

namespace ombrelith::ui {

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state) {
  if (const auto tab = metricTab(item)) return makeMetricPage(*tab, services, state);
  if (item == SidebarItem::overview) return makeOverviewPage(services);
  if (item == SidebarItem::devices) return makeDevicesPage(services);
  if (item == SidebarItem::alerts) return new AlertsView(alertsPageServices(services));
  if (item == SidebarItem::volume) return makeVolumePage(services);
  if (item == SidebarItem::checkup) return new CheckupView(checkupPageServices(services));
  if (item == SidebarItem::security) return makeSecurityPage(services);
  if (item == SidebarItem::startup) return makeStartupPage(services);
  if (item == SidebarItem::projects) return makeProjectsPage(services);
  if (item == SidebarItem::agents) return makeAgentsPage(services);
  if (item == SidebarItem::history) return makeHistoryPage(services, state);
  if (item == SidebarItem::storage) return makeStoragePage(services);
  return nullptr;
}

}  // namespace ombrelith::ui

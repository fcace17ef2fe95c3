/*
 * Turns a sidebar item into the page widget shown for it. makePage asks buildPage for the widget,
 * which either creates the view here or goes through that page's own factory, and then names the
 * scroll areas inside the result. Both give null for an item that has no page. The services
 * structs built on the way hold callbacks into the hub, so the hub has to outlive the pages.
 */
#include "UI/Shell/PageFactory.h"

#include <QScrollArea>

#include "UI/Foundation/SidebarItem.h"
#include "UI/Pages/Alerts/AlertsView.h"
#include "UI/Pages/Checkup/CheckupView.h"
#include "UI/Shared/Live/LiveMetrics.h"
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

namespace {

// metricTab answers for a whole group of items, so it is tried before the single comparisons. Only
// the metric and history pages take the window state. Views made here get no parent, so the caller
// has to place the page in a widget that owns it.
QWidget* buildPage(SidebarItem item, AppServices& services, MainWindowState& state) {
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

}  // namespace

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state) {
  QWidget* page = buildPage(item, services, state);
  if (!page) return nullptr;
  // A scrolling area is a Tab stop: a screen reader names it after its page.
  const auto name = QString::fromStdString(title(item, services.metrics().hardware().hasBattery));
  // findChildren looks at descendants only, so a page that is itself a scroll area is added by the
  // cast below.
  auto areas = page->findChildren<QScrollArea*>();
  if (auto* self = qobject_cast<QScrollArea*>(page)) areas.prepend(self);
  // A name the page has set itself is kept. The policy is tested bitwise, so Qt::StrongFocus,
  // which includes the Tab bit, counts as well.
  for (auto* area : areas)
    if (area->accessibleName().isEmpty() && area->focusPolicy() & Qt::TabFocus) area->setAccessibleName(name);
  return page;
}

}  // namespace ombrelith::ui

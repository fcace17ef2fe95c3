#include "UI/Shell/PageFactory.h"

#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state) {
  if (const auto tab = metricTab(item))
    return new MetricTabPage(*tab, {services.metrics(), services.hotspot(), services.appHistory(), state, &services},
                             services.pageServices());
  if (item == SidebarItem::devices) return new DevicesPage(services.devices(), services.pageServices());
  if (item == SidebarItem::history) {
    auto* page = new HistoryView(
        {services.metrics(), services.appHistory(), services.preferences(),
         [&services](double days, core::Date now, auto answer) { services.macReports(days, now, std::move(answer)); }},
        services.pageServices(), state.range());
    QObject::connect(&state, &MainWindowState::rangeChanged, page, [page, &state] { page->setRange(state.range()); });
    return page;
  }
  return nullptr;
}

}  // namespace ombrelith::ui

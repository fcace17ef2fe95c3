#include "UI/Shell/PageFactory.h"

#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

QWidget* makePage(SidebarItem item, AppServices& services, MainWindowState& state) {
  if (const auto tab = metricTab(item))
    return new MetricTabPage(*tab, {services.metrics(), services.hotspot(), services.appHistory(), state},
                             services.pageServices());
  if (item == SidebarItem::devices) return new DevicesPage(services.devices(), services.pageServices());
  return nullptr;
}

}  // namespace ombrelith::ui

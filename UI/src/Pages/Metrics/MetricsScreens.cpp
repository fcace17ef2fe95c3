// The metric pages' screens for the gallery: each tab's page at full height
// (the main window shows only its top), and a narrow one whose figures stack.

#include <string>

#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageServices.h"
#include "UI/Shell/ScreenGallery.h"

namespace ombrelith::ui {

namespace {

QImage metricPageImage(ScreenStage& stage, MetricTab tab, int width) {
  auto& services = stage.services();
  MainWindowState window;
  MetricTabPage page(tab, {services.metrics(), services.hotspot(), services.appHistory(), window},
                     services.pageServices());
  page.resize(width, 1100);
  return stage.grab(page);
}

}  // namespace

void addMetricsScreens(ScreenList& list) {
  for (const auto tab : allMetricTabs) {
    list.push_back({"metrics", std::string(MetricTabs::name(tab)), {1}, [tab](ScreenStage& stage) {
                      return metricPageImage(stage, tab, 1000);
                    }});
  }
  list.push_back({"metrics", "memory-narrow", {1}, [](ScreenStage& stage) {
                    return metricPageImage(stage, MetricTab::memory, 560);
                  }});
}

}  // namespace ombrelith::ui

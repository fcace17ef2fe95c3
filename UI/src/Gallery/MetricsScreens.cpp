// The metric pages' screens for the gallery: each tab's page at full height
// (the main window shows only its top), a narrow one whose figures stack,
// the CPU page's app list narrowed by a search with a row selected, the
// process inspector's sheet, and the energy page of a computer with
// nothing that measures power.

#include <functional>
#include <memory>
#include <string>

#include "Core/Records/Snapshot.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/HotspotModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Navigation/MainWindowState.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryMetrics.h"

namespace ombrelith::ui {

namespace {

QImage metricPageImage(ScreenStage& stage, MetricTab tab, int width) {
  auto& services = stage.services();
  MainWindowState window;
  MetricTabPage page(tab, metricPageServices(services, window));
  page.resize(width, 1100);
  return stage.grab(page);
}

}  // namespace

void addBatteryCardScreens(ScreenList& list);

void addMetricsScreens(ScreenList& list) {
  addBatteryCardScreens(list);
  for (const auto tab : allMetricTabs) {
    list.push_back({"metrics", std::string(MetricTabs::name(tab)), {1}, [tab](ScreenStage& stage) {
                      return metricPageImage(stage, tab, 1000);
                    }});
  }
  list.push_back({"metrics", "memory-narrow", {1}, [](ScreenStage& stage) {
                    return metricPageImage(stage, MetricTab::memory, 560);
                  }});
  // The app list as the toolbar's search narrows it, with a row selected.
  list.push_back({"metrics", "cpu-searched", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    MainWindowState window;
                    window.setSearch("c");
                    MetricTabPage page(MetricTab::cpu, metricPageServices(services, window));
                    page.resize(1000, 900);
                    page.selectRow(1);
                    auto image = stage.grab(page);
                    services.navigation().setAppListSelection(std::nullopt);
                    return image;
                  }});
  // No battery and no energy counter (Linux keeps none per process): the
  // page says power is unavailable instead of showing 0 W.
  list.push_back({"metrics", "battery-no-power-source", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    LiveMetrics metrics(services.metrics().source(), true);
                    metrics.setRunner([](std::function<void()> work) { work(); });
                    metrics.setVisible(true, LiveMetrics::Surface::mainWindow);
                    auto snapshot = std::make_shared<core::Snapshot>(*services.metrics().snapshot());
                    snapshot->system.battery.reset();
                    for (auto& app : snapshot->apps) app.energyMW.reset();
                    for (auto& process : snapshot->processes) process.energyMW.reset();
                    metrics.apply(snapshot);
                    MainWindowState window;
                    MetricTabPage page(MetricTab::battery, metricPageServices(services, window, metrics));
                    page.resize(1000, 1100);
                    return stage.grab(page);
                  }});
}

}  // namespace ombrelith::ui

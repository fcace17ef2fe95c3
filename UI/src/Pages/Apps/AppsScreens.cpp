// The app list's screens for the gallery: the CPU tab's list with the
// browser open and split, a search that finds nothing, an app's connections
// (some, and none), and the per-app history sheet loading, empty and full.

#include <QCoreApplication>
#include <QTreeView>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Projects/ProcessRecords.h"
#include "Simulated/SimulatedNames.h"
#include "UI/Pages/Apps/AppConnectionsView.h"
#include "UI/Pages/Apps/AppHistorySheet.h"
#include "UI/Pages/Apps/AppListView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/LiveMetrics.h"
#include "UI/Shell/ScreenGallery.h"

namespace ombrelith::ui {

namespace apps_screens {

class NoConnections final : public projects::ProcessDetailsSource {
 public:
  std::optional<projects::ProcessDetails> details(std::int32_t) override { return std::nullopt; }
  std::vector<projects::Connection> connections(const std::vector<std::int32_t>&) override { return {}; }
  std::optional<std::string> hostName(const std::string&) override { return std::nullopt; }
};

const core::AppAggregate* browser(AppServices& services) {
  const auto& list = services.metrics().appList();
  if (!list) return nullptr;
  for (const auto& app : list->apps)
    if (app.app.id == simulated::SimulatedNames::browser.id) return &app;
  return nullptr;
}

void immediately(std::function<void()> work) { work(); }

QImage historySheet(ScreenStage& stage, int state) {
  auto& services = stage.services();
  AppHistoryModel model;
  const auto* app = browser(services);
  if (state > 0 && app) model.show(app->app);
  AppHistorySheet::Loading loading;
  if (state == 2) {
    loading.sources = [&services] {
      return AppHistoryModel::Sources{services.history(), services.sources().crashReports, services.alertLog(), {}, {}};
    };
    loading.runner = immediately;
  } else if (state == 1) {
    loading.sources = [] { return AppHistoryModel::Sources{}; };
    loading.runner = immediately;
  }
  AppHistorySheet sheet(model, loading);
  sheet.show();
  QCoreApplication::processEvents();
  return stage.grab(sheet);
}

}  // namespace apps_screens

void addAppsScreens(ScreenList& list) {
  list.push_back({"apps", "cpu-list-browser-split", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    AppListView view(services.metrics(), core::Metric::cpu, &services);
                    view.resize(720, 520);
                    view.model().setExpanded(true, std::string(simulated::SimulatedNames::browser.id));
                    view.refresh();
                    return stage.grab(view);
                  }});
  list.push_back({"apps", "search-without-results", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    AppListView view(services.metrics(), core::Metric::cpu, &services);
                    view.resize(720, 320);
                    view.setSearch("  photoshop ");
                    return stage.grab(view);
                  }});
  list.push_back({"apps", "connections", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    std::vector<std::int32_t> pids;
                    if (const auto& list = services.metrics().appList())
                      if (auto found = list->processesByApp.find(std::string(simulated::SimulatedNames::browser.id));
                          found != list->processesByApp.end())
                        for (const auto& process : found->second) pids.push_back(process.pid);
                    AppConnectionsView sheet("Firefox", pids, services.sources().processDetails,
                                             apps_screens::immediately, [] { return true; });
                    sheet.show();
                    QCoreApplication::processEvents();
                    return stage.grab(sheet);
                  }});
  list.push_back({"apps", "connections-none", {1}, [](ScreenStage& stage) {
                    AppConnectionsView sheet("Files", {42}, std::make_shared<apps_screens::NoConnections>(),
                                             apps_screens::immediately, [] { return false; });
                    sheet.show();
                    QCoreApplication::processEvents();
                    return stage.grab(sheet);
                  }});
  list.push_back(
      {"apps", "history-loading", {1}, [](ScreenStage& stage) { return apps_screens::historySheet(stage, 0); }});
  list.push_back(
      {"apps", "history-empty", {1}, [](ScreenStage& stage) { return apps_screens::historySheet(stage, 1); }});
  list.push_back({"apps", "history", {1}, [](ScreenStage& stage) { return apps_screens::historySheet(stage, 2); }});
}

}  // namespace ombrelith::ui

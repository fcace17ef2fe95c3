// The app list's screens for the gallery: the CPU tab's list with the
// browser open and split, a search that finds nothing, an app's connections
// (some, and none), and the per-app history sheet loading, empty and full.

#include <QCoreApplication>
#include <QTreeView>
#include <QWheelEvent>
#include <tuple>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Projects/ProcessRecords.h"
#include "Projects/SimulatedProcessDetails.h"
#include "Simulated/SimulatedNames.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Shared/Apps/AppConnectionsView.h"
#include "UI/Shared/Apps/AppHistorySheet.h"
#include "UI/Shared/Apps/AppListView.h"
#include "UI/Shared/Apps/ProcessDetailsWindow.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryMetrics.h"

namespace ombrelith::ui {

namespace apps_screens {

// Finds nothing for any process. It serves two pictures: an app without connections, and a process
// that has exited, for which details() returns no value.
class NoConnections final : public projects::ProcessDetailsSource {
 public:
  std::optional<projects::ProcessDetails> details(std::int32_t) override { return std::nullopt; }
  std::vector<projects::Connection> connections(const std::vector<std::int32_t>&) override { return {}; }
  std::optional<std::string> hostName(const std::string&) override { return std::nullopt; }
};

// Returns a pointer into the metrics' own list, or null when there is no list yet or the browser
// is not in it. Use it at once: a newer list could leave it dangling.
const core::AppAggregate* browser(AppServices& services) {
  const auto& list = services.metrics().appList();
  if (!list) return nullptr;
  for (const auto& app : list->apps)
    if (app.app.id == simulated::SimulatedNames::browser.id) return &app;
  return nullptr;
}

// Does the work on the calling thread before returning, so a read started by a view is finished by
// the time its picture is taken.
void immediately(std::function<void()> work) { work(); }

// The process details window over the demonstration mode's details, after
// its first read, on a tab.
QImage processDetails(ScreenStage& stage, std::int32_t pid, ProcessDetailsWindow::Tab tab, bool exited = false) {
  auto& services = stage.services();
  // The quit function is empty, so nothing done in this window can end a process. For an exited
  // process the source is swapped for one that finds nothing, whatever the pid.
  ProcessDetailsWindow::Services window{
      .source = exited ? std::make_shared<NoConnections>() : services.sources().processDetails,
      .runner = immediately,
      .metrics = services.metrics(),
      .quit = [](const core::ProcessSample&, core::TerminationMode, core::Date) {},
      .allowsLookups = [] { return true; },
      .ownPID = 999'999,
  };
  ProcessDetailsWindow sheet(pid, std::move(window));
  sheet.setDoneAction([] {});
  sheet.show();
  // The window handles its first events before the tab is changed; the second round below lets the
  // new tab and size take effect before the grab.
  QCoreApplication::processEvents();
  sheet.setTab(tab);
  sheet.resize(680, 620);
  QCoreApplication::processEvents();
  return stage.grab(sheet);
}

// State 0 shows no app and has nothing to load from, 1 shows the browser with empty sources, and 2
// shows it with the services' history, crash reports and alerts. If the browser is not found, 1
// and 2 also go without an app.
QImage historySheet(ScreenStage& stage, int state) {
  auto& services = stage.services();
  // Declared before the sheet that is built on it, so it is destroyed after it.
  AppHistoryModel model;
  const auto* app = browser(services);
  if (state > 0 && app) model.show(app->app);
  AppHistorySheet::Loading loading;
  if (state == 2) {
    // Holds the services by reference, which works because they belong to the stage and the sheet
    // is gone when this function returns.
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

// Adds entries whose functions run later, each building its own view from the stage it is given.
// Nothing local to this function may be captured by reference, as it is gone by then.
void addAppsScreens(ScreenList& list) {
  list.push_back({"apps", "cpu-list-browser-split", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    AppListView view(services.metrics(), core::Metric::cpu, appListServices(services));
                    view.resize(720, 520);
                    // The row is named by the app's id, not its position, so the split opens on
                    // the browser wherever the list sorts it.
                    view.model().setExpanded(true, std::string(simulated::SimulatedNames::browser.id));
                    view.refresh();
                    return stage.grab(view);
                  }});
  // The third app row swiped open with two fingers: Quit and Force Quit.
  list.push_back({"apps", "cpu-list-swiped", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    AppListView view(services.metrics(), core::Metric::cpu, appListServices(services));
                    view.resize(720, 320);
                    // The rows need a real layout before the position of one can be asked for, so
                    // the view is shown and its events settled first.
                    view.show();
                    settleScreenEvents();
                    QWidget* viewport = view.tree().viewport();
                    // Row 2 counts from 0, so this is the third row. The point is in the
                    // viewport's coordinates, which is where the wheel events are sent.
                    const QPoint at = view.tree().visualRect(view.model().index(2, 0)).center();
                    for (const auto phase : {Qt::ScrollBegin, Qt::ScrollUpdate, Qt::ScrollUpdate, Qt::ScrollEnd}) {
                      // The begin and end phases carry no movement and the two updates carry -70
                      // each, so the swipe covers 140 pixels sideways in total. No vertical part
                      // is given, which would read as scrolling the list.
                      const QPoint pixels(phase == Qt::ScrollUpdate ? -70 : 0, 0);
                      QWheelEvent wheel(at, viewport->mapToGlobal(at), pixels, pixels, Qt::NoButton, Qt::NoModifier,
                                        phase, false);
                      QCoreApplication::sendEvent(viewport, &wheel);
                    }
                    return stage.grab(view);
                  }});
  list.push_back({"apps", "search-without-results", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    AppListView view(services.metrics(), core::Metric::cpu, appListServices(services));
                    view.resize(720, 320);
                    view.setSearch("  photoshop ");
                    return stage.grab(view);
                  }});
  list.push_back({"apps", "connections", {1}, [](ScreenStage& stage) {
                    auto& services = stage.services();
                    // Stays empty when there is no app list or the browser has no processes in it;
                    // the sheet is then shown for no processes at all.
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
  // The source ignores the pids it is given, so 42 is not looked up. Unlike the screen before it,
  // the last function answers false.
  list.push_back({"apps", "connections-none", {1}, [](ScreenStage& stage) {
                    AppConnectionsView sheet("Files", {42}, std::make_shared<apps_screens::NoConnections>(),
                                             apps_screens::immediately, [] { return false; });
                    sheet.show();
                    QCoreApplication::processEvents();
                    return stage.grab(sheet);
                  }});
  // The numbers 0, 1 and 2 in these three entries are the states of historySheet.
  list.push_back(
      {"apps", "history-loading", {1}, [](ScreenStage& stage) { return apps_screens::historySheet(stage, 0); }});
  list.push_back(
      {"apps", "history-empty", {1}, [](ScreenStage& stage) { return apps_screens::historySheet(stage, 1); }});
  list.push_back({"apps", "history", {1}, [](ScreenStage& stage) { return apps_screens::historySheet(stage, 2); }});
  // The process details window: a readable dev server on each tab, the init
  // process (another user's, unreadable) and a process that has exited.
  using Tab = ProcessDetailsWindow::Tab;
  const std::int32_t server = projects::SimulatedProcessDetailsSource::devServerPID;
  // The final true selects the source that finds nothing, and that makes the process count as
  // exited; the pid itself is not looked up.
  list.push_back({"apps", "process-details-exited", {1}, [](ScreenStage& stage) {
                    return apps_screens::processDetails(stage, 4'194'000, ProcessDetailsWindow::Tab::overview, true);
                  }});
  // One row for each picture: its name, the pid and the tab. The server and pid 1 both use the
  // services' own source, so the difference between them comes from there.
  const std::vector<std::tuple<std::string, std::int32_t, Tab>> details = {
      {"process-details-overview", server, Tab::overview},
      {"process-details-files", server, Tab::files},
      {"process-details-network", server, Tab::network},
      {"process-details-unreadable-overview", 1, Tab::overview},
      {"process-details-unreadable-files", 1, Tab::files},
      {"process-details-unreadable-network", 1, Tab::network},
  };
  // The pid and tab are captured by value because the table and the loop's references are gone
  // when the gallery runs the function.
  for (const auto& [state, pid, tab] : details)
    list.push_back({"apps", state, {1}, [pid, tab](ScreenStage& stage) {
                      return apps_screens::processDetails(stage, pid, tab);
                    }});
}

}  // namespace ombrelith::ui

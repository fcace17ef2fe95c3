/*
 * Builds an app list over simulated services and one hand-made snapshot, then drives search,
 * selection, keys and row actions as a user would. What an action did is read back from the
 * objects the hub shares, such as navigation, alert settings and the pending confirmation, and not
 * just from the list itself. The last tests do the same for the connections sheet, with a source
 * that counts name requests. Work given to the runners is done inline, so a result is there when
 * the call returns, except for name lookups, which also need a turn of the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include "Core/Foundation/Preferences.h"
#include "Projects/ProcessRecords.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Apps/AppConnectionsView.h"
#include "UI/Shared/Apps/AppListView.h"
#include "UI/Shared/Apps/CapsuleTag.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryMetrics.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace app_list_view_tests {

// Members are destroyed in reverse order, so the services in hub go first and the metrics,
// preferences and folder they were built from go after them. Keep hub last.
struct Hub {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<simulated::SimulatedSnapshotSource> snapshots =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  std::shared_ptr<LiveMetrics> metrics = std::make_shared<LiveMetrics>(snapshots, true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  std::unique_ptr<AppServices> hub;

  Hub() {
    hub = std::make_unique<AppServices>(
        metrics, nullptr, std::make_shared<simulated::SimulatedAlertStateStore>(), core::AlertSettings::defaults(),
        devServers, devServers, [](const core::AlertSettings&) {}, prefs);
    // Runs each job on the calling thread before returning, so the tests need not wait for work
    // the services hand out.
    hub->setRunner([](std::function<void()> work) { work(); });
    metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
    auto snapshot = std::make_shared<core::Snapshot>();
    snapshot->at = core::ReferenceClock::now();
    // Listed by falling CPU, which is also the row order the first test expects from a list on the
    // CPU metric.
    const std::tuple<const char*, const char*, double> apps[] = {
        {"org.gnome.Nautilus", "Files", 20}, {"system", "System", 10}, {"code", "Code", 5}};
    // Files gets pids 10 and 11, System 20 and 21, Code 30 and 31. The tests name these numbers
    // directly, so changing the start or the step breaks them.
    std::int32_t pid = 10;
    for (const auto& [id, name, cpu] : apps) {
      core::AppAggregate app;
      // The id is wrapped in std::string because comparing two const char pointers would compare
      // addresses, not text.
      app.app = {id, name, id, "",
                 std::string(id) == "system" ? core::AppIdentity::Kind::system : core::AppIdentity::Kind::app};
      // Must agree with the number of samples the loop below adds; the texts "2 processes" and "2
      // processes will close" are expected from it.
      app.processCount = 2;
      app.cpuPercent = cpu;
      snapshot->apps.push_back(app);
      for (int i = 0; i < 2; ++i) {
        core::ProcessSample sample;
        sample.pid = pid + i;
        // The app's id is what ties a process to its row, so it has to equal the id given to the
        // aggregate above.
        sample.app = id;
        sample.name = std::string(name) + "-worker";
        snapshot->processes.push_back(sample);
      }
      pid += 10;
    }
    metrics->apply(snapshot);
  }
};

TEST(AppListView, ShowsThePlaceholderOnlyForASearchWithoutResults) {
  Hub h;
  AppListView list(*h.metrics, core::Metric::cpu, appListServices(*h.hub));
  list.resize(500, 300);
  EXPECT_EQ(list.rowAppIDs(), (std::vector<std::string>{"org.gnome.Nautilus", "system", "code"}));
  EXPECT_FALSE(list.placeholderShown());
  // The blanks and the newline around the words are trimmed before they are quoted, as the
  // expected text below has none of them.
  list.setSearch("  nothing like it \n");
  EXPECT_TRUE(list.rowAppIDs().empty());
  EXPECT_TRUE(list.placeholderShown());
  EXPECT_TRUE(list.placeholderText().startsWith(QString::fromUtf8("No Results for “nothing like it”")));
  list.setSearch("");
  EXPECT_FALSE(list.placeholderShown());
}

TEST(AppListView, SharesItsSelectionAndAsksForSystemDetailWhileItNeedsIt) {
  Hub h;
  auto& navigation = h.hub->navigation();
  // Held by pointer so that the test can destroy the list midway while the hub and its metrics
  // live on.
  auto list = std::make_unique<AppListView>(*h.metrics, core::Metric::cpu, appListServices(*h.hub));
  list->show();
  EXPECT_FALSE(h.metrics->appListWantsSystemDetail());
  // A search found through a process opens the app on its own.
  list->setSearch("31");
  EXPECT_TRUE(h.metrics->appListWantsSystemDetail());
  // No app or process name holds "31"; the match is the pid of Code's second process.
  ASSERT_EQ(list->rowAppIDs(), std::vector<std::string>{"code"});
  const auto app = list->model().index(0, 0);
  EXPECT_TRUE(list->tree().isExpanded(app));
  // The search leaves only the matching process under the app, so the first child is pid 31 and
  // not 30.
  list->tree().selectionModel()->select(list->model().index(0, 0, app),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Read from navigation, not from the list, since the selection has to reach the state that other
  // views share.
  EXPECT_EQ(navigation.appListSelection(), (AppListSelection{AppListSelection::Process{31, "code"}}));
  list->setSearch("");
  EXPECT_FALSE(h.metrics->appListWantsSystemDetail());
  // Opening the system's row asks for detail; closing it stops asking.
  list->tree().expand(list->model().appIndex("system"));
  EXPECT_TRUE(h.metrics->appListWantsSystemDetail());
  list->tree().collapse(list->model().appIndex("system"));
  EXPECT_FALSE(h.metrics->appListWantsSystemDetail());
  list->tree().expand(list->model().appIndex("system"));
  // The system row is open at this point, so a request for detail is outstanding. The metrics
  // outlive the list, which therefore has to withdraw the request when it is destroyed.
  list.reset();  // leaving the page
  EXPECT_FALSE(h.metrics->appListWantsSystemDetail());
}

// A screen reader reads every drawn part of a row under its header, and
// Return, Enter or Space on a selected row opens its details.
TEST(AppListView, EveryColumnIsReadAndReturnOpensGetInfo) {
  Hub h;
  AppListView list(*h.metrics, core::Metric::cpu, appListServices(*h.hub));
  list.resize(500, 300);
  list.show();
  const auto& model = list.model();
  ASSERT_EQ(model.columnCount(), AppListModel::columns);
  QStringList headers;
  for (int c = 0; c < model.columnCount(); ++c) headers << model.headerData(c, Qt::Horizontal).toString();
  // The last header follows the metric the list was made for, so it is taken from core::title and
  // not written out.
  EXPECT_EQ(headers, (QStringList{"Name", "Details", "PID", QString::fromStdString(core::title(core::Metric::cpu))}));
  const auto files = model.appIndex("org.gnome.Nautilus");
  EXPECT_EQ(files.siblingAtColumn(AppListModel::nameColumn).data(Qt::AccessibleTextRole).toString(), "Files");
  EXPECT_EQ(files.siblingAtColumn(AppListModel::detailColumn).data().toString(), "2 processes");
  // The column read aloud and the role used for drawing must give the same figure; the check after
  // this one rules out that both are merely empty.
  EXPECT_EQ(files.siblingAtColumn(AppListModel::figureColumn).data().toString(),
            files.data(AppListModel::figureRole).toString());
  EXPECT_FALSE(files.siblingAtColumn(AppListModel::figureColumn).data().toString().isEmpty());
  // Row 1 under Files is its second process, pid 11.
  const auto worker = model.index(1, AppListModel::pidColumn, files);
  EXPECT_EQ(worker.data().toString(), "11");
  // In a Qt tree model children hang off column 0, so the parent of a cell in the PID column has
  // to be the app's first cell.
  EXPECT_EQ(worker.parent(), files.siblingAtColumn(0));
  // Only the first column is drawn.
  for (int c = 1; c < model.columnCount(); ++c) EXPECT_TRUE(list.tree().isColumnHidden(c));
  EXPECT_FALSE(list.tree().accessibleName().isEmpty());

  // Nothing selected: the keys open nothing.
  h.hub->navigation().setInspectedPID(std::nullopt);
  QTest::keyClick(&list.tree(), Qt::Key_Return);
  EXPECT_EQ(h.hub->navigation().inspectedPID(), std::nullopt);
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    // Cleared on each pass; otherwise the 30 left by the key before would let a key that does
    // nothing pass.
    h.hub->navigation().setInspectedPID(std::nullopt);
    list.tree().setCurrentIndex(model.appIndex("code"));
    QTest::keyClick(&list.tree(), key);
    // An app has no pid of its own, so its first process stands for it: 30 for Code.
    EXPECT_EQ(h.hub->navigation().inspectedPID(), 30) << key;
  }
}

TEST(AppListView, RowActionsOpenHistoryAndConnectionsAndMuteAlerts) {
  Hub h;
  AppListView list(*h.metrics, core::Metric::cpu, appListServices(*h.hub));
  const auto files = h.metrics->appList()->apps.front();
  // Requests to open the main window are counted, so the test compares with the count from before
  // the action and does not assume where it starts.
  const auto before = h.hub->navigation().openMainWindowRequest();
  list.run(AppListAction::history, files);
  EXPECT_EQ(h.hub->navigation().openMainWindowRequest(), before + 1);
  EXPECT_TRUE(h.hub->models().appHistory().isPresented());
  EXPECT_EQ(h.hub->models().appHistory().app(), files.app);

  list.run(AppListAction::getInfo, files);
  // As with the keys, details for an app open on its first process, here pid 10.
  EXPECT_EQ(h.hub->navigation().inspectedPID(), 10);

  // The mute entry is expected last in the menu. Its wording follows the alert settings, so the
  // menu is asked for again after the action.
  EXPECT_EQ(list.appMenu(files).back().text, "Mute Alerts for Files");
  list.run(AppListAction::mute, files);
  EXPECT_TRUE(h.hub->alertSettings().mutedAppIDs.contains(files.app.id));
  EXPECT_EQ(list.appMenu(files).back().text, "Unmute Alerts for Files");

  // Quitting only leaves a request to be confirmed. The ASSERT guards the dereferences that
  // follow.
  list.run(AppListAction::quit, files);
  ASSERT_TRUE(h.hub->confirmedAction().pending());
  EXPECT_EQ(h.hub->confirmedAction().pending()->title, "Quit Files?");
  EXPECT_EQ(h.hub->confirmedAction().pending()->message,
            "2 processes will close. Files may ask to save changes first.");
  h.hub->confirmedAction().cancel();

  list.run(AppListAction::connections, files);
  ASSERT_TRUE(list.connectionsSheet());
  // The sheet covers every process of the app, not just the first.
  EXPECT_EQ(list.connections()->pids, (std::vector<std::int32_t>{10, 11}));
  list.connectionsSheet()->accept();
  EXPECT_FALSE(list.connections());

  // Without a hub: no menus.
  AppListView preview(*h.metrics, core::Metric::cpu, std::nullopt);
  // Made without services, the list has nothing to run an action on, so it offers none.
  EXPECT_TRUE(preview.appMenu(files).empty());
}

// ---- Connections ---------------------------------------------------------------------

projects::Connection connection(std::string address, std::uint16_t port,
                                std::optional<projects::TCPState> state = projects::TCPState::established) {
  projects::Connection c;
  c.remoteAddress = std::move(address);
  c.remotePort = port;
  c.state = state;
  // A missing state is what makes the socket UDP: passing std::nullopt gives udp, while leaving
  // the argument out gives an established TCP connection.
  c.transport = state ? projects::SocketTransport::tcp : projects::SocketTransport::udp;
  c.socketCount = 1;
  c.pids = {10};
  return c;
}

// Knows a name for one address only, so that both a named and an unnamed answer can be tested.
class NamingSource : public projects::ProcessDetailsSource {
 public:
  std::optional<projects::ProcessDetails> details(std::int32_t) override { return std::nullopt; }
  std::vector<projects::Connection> connections(const std::vector<std::int32_t>&) override { return list; }
  std::optional<std::string> hostName(const std::string& address) override {
    // Counted before the answer is chosen, so requests that find no name count as well.
    ++asked;
    if (address == "10.0.0.1") return "router.lan";
    return std::nullopt;
  }
  std::vector<projects::Connection> list;
  int asked = 0;
};

TEST(AppConnections, SummarisesEndpointsAndHosts) {
  // The first argument says whether a read has answered yet; until then the list, here empty, is
  // not summarised.
  EXPECT_EQ(AppConnectionsView::summary(false, {}), "Looking…");
  // Two ports on one address are two endpoints but a single host.
  EXPECT_EQ(AppConnectionsView::summary(true, {connection("1.2.3.4", 443), connection("1.2.3.4", 80)}),
            "2 endpoints on 1 host");
  EXPECT_EQ(AppConnectionsView::summary(true, {connection("::1", 5000, std::nullopt)}), "1 endpoint on 1 host");
}

TEST(AppConnections, TagsLoopbackOffersLookupsOnlyWhenAllowedAndShowsTheEmptyState) {
  auto source = std::make_shared<NamingSource>();
  source->list = {connection("10.0.0.1", 443), connection("127.0.0.1", 8080), connection("::1", 53, std::nullopt),
                  connection("::ffff:127.0.0.1", 9000)};
  // Captured by reference, so the sheet sees the later change to true: applying the same list
  // again then shows a sixth column.
  bool allowed = false;
  AppConnectionsView sheet(
      "Files", {10}, source, [](std::function<void()> work) { work(); }, [&allowed] { return allowed; });
  EXPECT_EQ(sheet.summaryText(), "Looking…");
  EXPECT_FALSE(sheet.showsEmptyState());  // an empty table before the first read
  sheet.apply(source->list);
  EXPECT_EQ(sheet.titleText(), "Files connections");
  EXPECT_EQ(sheet.columnsShown(), 5);
  int tags = 0;
  for (int row = 0; row < sheet.table().rowCount(); ++row)
    tags += sheet.table().cellWidget(row, 0)->findChildren<CapsuleTag*>().size();
  EXPECT_EQ(tags, 3);
  EXPECT_EQ(sheet.table().item(2, 2)->text(), QString::fromUtf8("\u2013"));  // UDP: no state

  allowed = true;
  sheet.apply(source->list);
  EXPECT_EQ(sheet.columnsShown(), 6);
  sheet.names().lookUp("10.0.0.1");
  // The answer arrives through the event loop. Once it is stored, the second request is met from
  // it and the source is asked just once.
  QCoreApplication::processEvents();
  sheet.names().lookUp("10.0.0.1");
  EXPECT_EQ(source->asked, 1);
  EXPECT_EQ(sheet.names().names().at("10.0.0.1"), "router.lan");
  sheet.names().lookUp("127.0.0.1");
  QCoreApplication::processEvents();
  // A lookup without a result is remembered too, as unnamed.
  EXPECT_TRUE(sheet.names().isUnnamed("127.0.0.1"));

  // An empty list that has been read counts as a result, unlike the empty table before the first
  // read.
  sheet.apply({});
  EXPECT_TRUE(sheet.showsEmptyState());
}

}  // namespace app_list_view_tests
}  // namespace ombrelith::ui

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <set>

#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Apps/AppListModel.h"

namespace ombrelith::ui {
namespace {

struct Rows {
  std::vector<core::AppAggregate> apps;
  ProcessesByApp processes;
};

// Two apps of two processes each; `cpu` gives each process's share (and its
// energy impact), in order.
Rows rows(const std::vector<double>& cpu) {
  Rows out;
  const char* ids[] = {"org.gnome.Nautilus", "code"};
  for (int a = 0; a < 2; ++a) {
    core::AppAggregate app;
    app.app = {ids[a], ids[a], ids[a], "", core::AppIdentity::Kind::app};
    app.processCount = 2;
    for (int p = 0; p < 2; ++p) {
      core::ProcessSample sample;
      sample.pid = 10 * (a + 1) + p;
      sample.app = ids[a];
      sample.name = "worker";
      sample.cpuPercent = cpu[static_cast<std::size_t>(2 * a + p)];
      sample.energyImpact = sample.cpuPercent;
      app.cpuPercent += sample.cpuPercent;
      app.energyImpact = app.cpuPercent;
      out.processes[ids[a]].push_back(sample);
    }
    out.apps.push_back(app);
  }
  return out;
}

// The (parent row, row) of each index announced as changed; -1 for an app row's parent.
std::set<std::pair<int, int>> changedRows(const QSignalSpy& spy) {
  std::set<std::pair<int, int>> out;
  for (const auto& arguments : spy) {
    const auto index = arguments.at(0).value<QModelIndex>();
    out.emplace(index.parent().isValid() ? index.parent().row() : -1, index.row());
  }
  return out;
}

TEST(AppListModel, ATickThatKeepsTheRowsInPlaceAnnouncesOnlyTheRowsThatChanged) {
  AppListModel model(nullptr);
  model.update(rows({30, 20, 8, 2}).apps, rows({30, 20, 8, 2}).processes, core::Metric::cpu, "");
  model.setExpanded(true, "org.gnome.Nautilus");
  model.setExpanded(true, "code");
  QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
  QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

  // Same order: two processes of the first app changed, the app's own sum did not.
  auto next = rows({29, 21, 8, 2});
  model.update(next.apps, next.processes, core::Metric::cpu, "");
  EXPECT_EQ(layouts.count(), 0);
  EXPECT_EQ(changedRows(changes), (std::set<std::pair<int, int>>{{0, 0}, {0, 1}}));

  // Energy impact reads as a share of the total: a new total changes every
  // row's figure, so all six rows are announced, still in place.
  model.update(next.apps, next.processes, core::Metric::energyImpact, "");
  changes.clear();
  next = rows({29, 21, 12, 2});
  model.update(next.apps, next.processes, core::Metric::energyImpact, "");
  EXPECT_EQ(layouts.count(), 0);
  EXPECT_EQ(changes.count(), 6);

  // Rows that change places are laid out again.
  next = rows({1, 1, 40, 30});
  model.update(next.apps, next.processes, core::Metric::energyImpact, "");
  EXPECT_EQ(layouts.count(), 1);
  EXPECT_EQ(model.data(model.index(0, 0), AppListModel::appIDRole).toString(), "code");
}

// A name that holds a right-to-left override ("\u202Egnp.exe" shows as
// "exe.png" raw) reads in its true order in the list, as in the Quit box.
TEST(AppListModel, NamesAreShownIsolatedAsInTheAppsSentences) {
  auto list = rows({30, 20, 8, 2});
  list.apps[0].app.name = "\u202Egnp.exe";
  for (auto& sample : list.processes["org.gnome.Nautilus"]) sample.name = "\u202Egnp.exe";
  AppListModel model(nullptr);
  model.update(list.apps, list.processes, core::Metric::cpu, "");
  model.setExpanded(true, "org.gnome.Nautilus");
  const auto app = model.index(0, 0);
  ASSERT_EQ(model.data(app, AppListModel::appIDRole).toString(), "org.gnome.Nautilus");
  const auto process = model.index(0, 0, app);
  for (const auto& index : {app, process}) {
    EXPECT_EQ(model.data(index, Qt::DisplayRole).toString().toStdString(), isolatedName("\u202Egnp.exe"));
    EXPECT_EQ(model.data(index, Qt::DisplayRole).toString(), "gnp.exe");
    EXPECT_EQ(model.data(index, Qt::AccessibleTextRole).toString(), "gnp.exe");
  }
  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "code");
}

}  // namespace
}  // namespace ombrelith::ui

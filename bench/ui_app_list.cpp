// The app list's hot paths: the search, the order and the processes of 400
// apps and 3,000 processes as one refresh computes them; one model update
// and paint of a 500-row list; and the 90-day load of an app's history over
// a generated year of hour rows. Targets: under 5 ms, under 16 ms, under
// 150 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTreeView>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/EmptyDailyHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Apps/AppListModel.h"
#include "UI/Shared/Apps/AppListRules.h"
#include "UI/Shared/Apps/AppListView.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"

namespace {

using namespace ombrelith;

// Times three stages of an app list without a display: plain rule calls over generated apps and
// processes, a model update followed by painting the tree's viewport, and the gathering of one
// app's history from a store in memory. The first two share a generator whose records are fixed
// arithmetic on the index, so each run sees the same input. The painting benchmark has to create
// the QApplication before its view; the other two use no widgets.
struct AppListBenchData {
  std::vector<core::AppAggregate> apps;
  ui::ProcessesByApp processes;
};

AppListBenchData appListBenchData(int appCount, int processCount) {
  AppListBenchData data;
  for (int a = 0; a < appCount; ++a) {
    core::AppAggregate app;
    // Ids are unique but names repeat after 97 apps, so app.0 and app.97 are both called App 0 and
    // a tie on the name has to be told apart by id.
    app.app = {"app." + std::to_string(a), "App " + std::to_string(a % 97), std::nullopt, "",
               core::AppIdentity::Kind::other};
    // 37 shares no factor with 100, so each run of 100 apps gets every value from 0 to 99 once,
    // out of order: 0, 37, 74, 11. With 400 apps each value occurs four times.
    app.cpuPercent = (a * 37) % 100;
    data.apps.push_back(app);
  }
  for (int p = 0; p < processCount; ++p) {
    core::ProcessSample sample;
    sample.pid = 1000 + p;
    // Processes go round the apps in turn, so appCount must not be zero. With 3,000 processes over
    // 400 apps, the first 200 apps get eight and the others seven; over 500 apps each gets six.
    sample.app = data.apps[static_cast<std::size_t>(p % appCount)].app.id;
    sample.name = "worker-" + std::to_string(p % 211);
    sample.cpuPercent = (p * 13) % 50;
    data.processes[sample.app].push_back(sample);
  }
  return data;
}

void BM_MatchOrderAndProcesses(benchmark::State& state) {
  const auto data = appListBenchData(400, 3000);
  for (auto _ : state) {
    const auto match = ui::AppListRules::match("work 1", data.apps, data.processes);
    const auto rows = ui::AppListRules::visibleApps(data.apps, core::Metric::cpu, match);
    std::size_t shown = 0;
    // Asks for the processes of every app, matched or not. Adding up the sizes gives the optimizer
    // a result it must keep.
    for (const auto& app : data.apps)
      shown += ui::AppListRules::processes(app.app.id, data.processes, core::Metric::cpu, std::nullopt).size();
    benchmark::DoNotOptimize(rows.data());
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_MatchOrderAndProcesses)->Unit(benchmark::kMillisecond);

QApplication& appListBenchApplication() {
  // QApplication holds on to argc by reference and to the argv array, so these are static and
  // outlive it.
  static int argc = 1;
  static char name[] = "bench_ui_app_list";
  static char* argv[] = {name, nullptr};
  // Has to come before the constructor, which chooses the platform plugin from this variable.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

void BM_UpdateAndPaint500Rows(benchmark::State& state) {
  appListBenchApplication();
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  auto hub = ui::AppServices::preview(prefs);
  ui::AppListView view(hub->metrics(), core::Metric::cpu, std::nullopt);
  view.resize(720, 600);
  view.show();
  const auto data = appListBenchData(500, 3000);
  // Allocated once at the view's size, outside the timed loop. It isn't cleared between passes, so
  // each one paints over the last.
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The same data goes in on each pass, so this times an update with unchanged rows, not a first
    // fill.
    view.model().update(data.apps, data.processes, core::Metric::cpu, "");
    view.tree().viewport()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_UpdateAndPaint500Rows)->Unit(benchmark::kMillisecond);

// A year of hour rows for one app, served by the daily history protocol.
class YearOfHours : public testing::EmptyDailyHistory, public core::HistoryStore {
 public:
  explicit YearOfHours(core::Date end) {
    // Points run from oldest to newest: hour 0 lies 8,760 hours before end and the last one an
    // hour before it, so none falls on end itself.
    for (int hour = 0; hour < 365 * 24; ++hour)
      points_.push_back({core::dateFromReference(core::referenceSeconds(end) - 3600.0 * (365 * 24 - hour)),
                         5.0 + hour % 40, 10.0 + hour % 60});
  }
  using EmptyDailyHistory::series;
  using EmptyDailyHistory::topApps;
  using EmptyDailyHistory::total;
  // The interval is half open, so a point on a shared boundary belongs to the later of two
  // adjoining ranges. Each call walks all 8,760 points, whatever the range, and that scan is part
  // of the measured load.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&,
                                                                         core::Date from, core::Date to) override {
    std::vector<core::SeriesPoint> out;
    for (const auto& point : points_)
      if (point.at >= from && point.at < to) out.push_back(point);
    return out;
  }
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  // The empty braces make a successful result holding an empty list, not an error.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric,
                                                                         const std::optional<std::string>&,
                                                                         core::HistoryRange) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(core::Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> total(core::Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}

 private:
  std::vector<core::SeriesPoint> points_;
};

void BM_NinetyDayHistoryLoad(benchmark::State& state) {
  const core::LocalCalendar zone("Europe/Berlin");
  const auto now = zone.date(2026, 6, 1, 12);
  ui::AppHistoryModel::Sources sources;
  // The store ends at the same instant the load is asked for, so the 90 days before it lie wholly
  // inside the generated year.
  sources.history = std::make_shared<YearOfHours>(now);
  sources.usual = [](const std::string&, core::Metric) { return std::optional<double>(); };
  const core::AppIdentity app{"app", "App", std::nullopt, "", core::AppIdentity::Kind::other};
  for (auto _ : state) {
    auto loaded = ui::AppHistoryModel::gather(app, ui::AppHistoryModel::Span::quarter, sources, now, zone);
    benchmark::DoNotOptimize(loaded.cpu.data());
  }
}
BENCHMARK(BM_NinetyDayHistoryLoad)->Unit(benchmark::kMillisecond);

}  // namespace

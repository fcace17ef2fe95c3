// The History page's hot paths: binning a year of hour rows and 100,000
// points across daylight-saving changes, finding the bar under the pointer,
// and one paint of a 180-bar strip with its throttled stretches and notes.
// Targets: a year binned under 1 ms, a paint under 2 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <chrono>
#include <memory>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/History/HistoryBin.h"
#include "UI/Pages/History/HistoryStrip.h"
#include "UI/Pages/Metrics/AppHistoryModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/LiveMetrics.h"

namespace {

using namespace ombrelith;

const core::LocalCalendar& historyBenchZone() {
  static const core::LocalCalendar zone("Europe/Berlin");
  return zone;
}

std::vector<core::SeriesPoint> historyBenchPoints(double step, int count) {
  std::vector<core::SeriesPoint> points;
  const core::Date first = historyBenchZone().date(2025, 1, 1);
  for (int i = 0; i < count; ++i)
    points.push_back({first + std::chrono::duration<double>(step * i), 20.0 + i % 50, 30.0 + i % 60});
  return points;
}

void BM_BinYearOfHours(benchmark::State& state) {
  const auto points = historyBenchPoints(3'600, 8'760);
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::HistoryBin::bins(points, historyBenchZone(), static_cast<double>(state.range(0))));
}
BENCHMARK(BM_BinYearOfHours)->Arg(3'600)->Arg(86'400)->Arg(259'200)->Unit(benchmark::kMicrosecond);

void BM_Bin100kAcrossDaylightSaving(benchmark::State& state) {
  const auto points = historyBenchPoints(300, 100'000);  // about 347 days, both changes of 2025
  for (auto _ : state) benchmark::DoNotOptimize(ui::HistoryBin::bins(points, historyBenchZone(), 3'600));
}
BENCHMARK(BM_Bin100kAcrossDaylightSaving)->Unit(benchmark::kMicrosecond);

void BM_BinLookup(benchmark::State& state) {
  const auto bins = ui::HistoryBin::bins(historyBenchPoints(3'600, 8'760), historyBenchZone(), 172'800);
  const core::Date at = bins[bins.size() / 2].middle();
  for (auto _ : state) benchmark::DoNotOptimize(ui::HistoryBin::bin(at, bins));
}
BENCHMARK(BM_BinLookup);

void BM_StripPaint(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "bench_ui_history";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  auto hub = ui::AppServices::preview(prefs);
  hub->setRunner([](std::function<void()> work) { work(); });
  auto recorded = std::make_shared<simulated::SimulatedHistoryStore>();
  hub->replaceStores(std::make_shared<simulated::SimulatedThirtyDayHistory>(recorded, core::ReferenceClock::now()),
                     std::make_shared<simulated::SimulatedAlertStateStore>());
  ui::StripContext context{hub->pageServices(), hub->metrics(), prefs, hub->appHistory()};
  context.refreshes = false;
  ui::HistoryStrip strip(ui::HistoryStripModel::Plan::forTab(ui::MetricTab::cpu, true), core::HistoryRange::d30,
                         context, 80.0);
  strip.resize(1'000, 210);  // a chart of over 540 points: 180 bars
  strip.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QImage image(strip.chart()->size(), QImage::Format_ARGB32_Premultiplied);
  state.counters["bars"] = static_cast<double>(strip.model().mainBars().size());
  for (auto _ : state) {
    strip.chart()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_StripPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

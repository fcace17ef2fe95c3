// The History page's hot paths: binning a year of hour rows and 100,000
// points across daylight-saving changes, finding the bar under the pointer,
// one paint of a 180-bar strip with its throttled stretches and notes (as a
// moving pointer repaints it, and drawn afresh as new bars or another scheme
// redraw it), and the page's first load over a year-sized history database
// until every strip has its bars and is drawn. Targets: a year binned under
// 1 ms, a paint under 2 ms, every strip drawn within 1 s.

#include <SQLiteCpp/SQLiteCpp.h>
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "History/HistorySchema.h"
#include "History/SQLiteHistoryStore.h"
#include "HistoryTiersFill.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedThirtyDayHistory.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/History/HistoryView.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/HistoryBin.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryHistory.h"
#include "UI/Shell/PageModels.h"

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

// One application for every benchmark that draws, made on first use and
// never destroyed: Qt's own statics may be gone by the time a function-local
// one would be torn down at exit.
void historyBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_history";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  [[maybe_unused]] static auto* application = new QApplication(argc, argv);
}

// Arg 0: the same strip painted again (the pointer moving over it); 1: the
// strip drawn afresh each time (its width changed by a point between paints,
// which redraws the whole picture as new bars or a new scheme would).
void BM_StripPaint(benchmark::State& state) {
  historyBenchApplication();
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  auto hub = ui::AppServices::preview(prefs);
  hub->setRunner([](std::function<void()> work) { work(); });
  auto recorded = std::make_shared<simulated::SimulatedHistoryStore>();
  hub->replaceStores(std::make_shared<simulated::SimulatedThirtyDayHistory>(recorded, core::ReferenceClock::now()),
                     std::make_shared<simulated::SimulatedAlertStateStore>());
  ui::StripContext context{hub->pageServices(), hub->metrics(), prefs, hub->models().appHistory()};
  context.refreshes = false;
  ui::HistoryStrip strip(ui::HistoryStripModel::Plan::forTab(ui::MetricTab::cpu, true), core::HistoryRange::d30,
                         context, 80.0);
  strip.resize(1'000, 210);  // a chart of over 540 points: 180 bars
  strip.show();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  QImage image(strip.chart()->size(), QImage::Format_ARGB32_Premultiplied);
  state.counters["bars"] = static_cast<double>(strip.model().mainBars().size());
  state.counters["notes"] = static_cast<double>(strip.model().notes().size());
  state.counters["throttled"] = static_cast<double>(strip.model().bars().throttled.size());
  const bool afresh = state.range(0) == 1;
  auto* chart = strip.chart();
  const QSize wide = chart->size();
  const QSize narrower(wide.width() - 1, wide.height());
  for (auto _ : state) {
    if (afresh) {
      state.PauseTiming();
      chart->resize(chart->size() == wide ? narrower : wide);
      state.ResumeTiming();
    }
    strip.chart()->render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_StripPaint)->ArgName("afresh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- The page's first load over a year of history ----

constexpr int historyBenchApps = 60;

// Removes the benchmark's history folder when the program ends.
struct HistoryBenchFolderRemover {
  std::filesystem::path folder;
  ~HistoryBenchFolderRemover() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// The per-app sums of every 900 s block of minutes that is over, as the
// minute write leaves them: rankings over a day of minutes read these.
void historyBenchSumMinuteBlocks(SQLite::Database& db, double now) {
  std::vector<std::string> columns;
  std::vector<std::string> sums;
  for (const auto metric : core::allCases<core::Metric>()) {
    if (history::isMachineOnly(metric)) continue;
    columns.push_back(fmt::format("{}Sum", history::columnStem(metric)));
    sums.push_back(fmt::format("SUM({}Avg * seconds)", history::columnStem(metric)));
  }
  db.exec(
      fmt::format("INSERT INTO minute_block_sum (block, app, samples, seconds, {0})\n"
                  "SELECT t / 900, app, SUM(samples), SUM(seconds), {1} FROM minute WHERE t / 900 < {2} GROUP BY t / "
                  "900, app",
                  fmt::join(columns, ", "), fmt::join(sums, ", "), static_cast<std::int64_t>(now) / 900));
}

// A history file as a year of recording leaves it, ending at the last whole
// hour (the page reads up to its own clock): two days of minutes with their
// block sums, thirty of quarter-hours and a year of hours for 60 apps, made
// once.
std::filesystem::path historyBenchYearFile() {
  static const std::filesystem::path file = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ombrelith-bench-XXXXXX").string();
    const std::filesystem::path folder = ::mkdtemp(pattern.data());
    const auto path = folder / "history.sqlite";
    const double now = std::floor(core::ReferenceClock::toUnixSeconds(core::ReferenceClock::now()) / 3'600) * 3'600;
    {
      auto created =
          history::SQLiteHistoryStore::create(path, 365, [now] { return core::ReferenceClock::fromUnixSeconds(now); });
      if (!created) std::abort();
    }
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
    db.exec("BEGIN");
    bench::fillHistoryTiers(db, now, historyBenchApps);
    historyBenchSumMinuteBlocks(db, now);
    db.exec("COMMIT");
    return path;
  }();
  // Made after the path, so gone before it: a handler registered inside the
  // path's own initialiser would run after the path was destroyed.
  static const HistoryBenchFolderRemover remover{file.parent_path()};
  return file;
}

// From making the page to every strip loaded and drawn, in the range of the
// argument (a HistoryRange: 1 is 24 hours, 5 a year). The loads run
// on the hub's read pool as in the app; the clock is the wall's.
void BM_PageFirstLoadOverAYear(benchmark::State& state) {
  historyBenchApplication();
  const auto file = historyBenchYearFile();
  const auto range = static_cast<core::HistoryRange>(state.range(0));
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  auto hub = ui::AppServices::preview(prefs);
  // Opened as the app opens its history: reads run on several connections
  // at once, so one card's long read holds no strip back.
  auto store = history::SQLiteHistoryStore::open(file, 365, [] { return core::ReferenceClock::now(); });
  if (!store) {
    state.SkipWithError("the year's history file does not open");
    return;
  }
  hub->replaceStores(std::shared_ptr<history::SQLiteHistoryStore>(std::move(*store)),
                     std::make_shared<simulated::SimulatedAlertStateStore>());
  std::size_t strips = 0;
  double first = -1;
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    ui::HistoryView page(ui::historyServices(*hub), range);
    page.resize(1'100, 800);
    page.show();
    const auto all = page.strips();
    strips = all.size();
    const auto loaded = [&all] {
      return std::all_of(all.begin(), all.end(),
                         [](ui::HistoryStrip* strip) { return strip->model().loadsCompleted() > 0; });
    };
    // Sleeps between answers as the app's event loop does: a loop that spun
    // here would take the one core from the reads it waits for.
    QTimer wake;
    wake.start(50);
    while (!loaded()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      if (clock.elapsed() > 60'000) {
        state.SkipWithError("the strips did not load within a minute");
        return;
      }
    }
    for (auto* strip : all) {
      QImage image(strip->chart()->size(), QImage::Format_ARGB32_Premultiplied);
      strip->chart()->render(&image);
      benchmark::DoNotOptimize(image.bits());
    }
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    state.SetIterationTime(seconds);
    // The first page over a cold connection; later ones find SQLite's cache warm.
    if (first < 0) first = seconds * 1e3;
    page.hide();
    // The page's other cards may still be reading: their answers land before the next page.
    ui::AppServices::waitForBackgroundWork();
    QCoreApplication::processEvents();
  }
  // Nothing may still be reading through the hub when it goes.
  ui::AppServices::waitForBackgroundWork();
  QCoreApplication::processEvents();
  state.counters["strips"] = static_cast<double>(strips);
  state.counters["first_ms"] = first;
}
BENCHMARK(BM_PageFirstLoadOverAYear)
    ->ArgName("range")
    ->Arg(static_cast<int>(core::HistoryRange::h24))
    ->Arg(static_cast<int>(core::HistoryRange::y1))
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

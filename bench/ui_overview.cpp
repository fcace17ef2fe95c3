// One Overview update for an app list of 500 apps: the live model builds the
// list from a snapshot, the three breakdown cards rebuild their rows and the
// whole page (every tile) is painted. Target: under 8 ms. The rows alone are
// measured apart.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Pages/Overview/DonutCard.h"
#include "UI/Pages/Overview/OverviewView.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryOverview.h"

namespace {

using namespace ombrelith;

// Everything follows from the tick and the app's index, so a tick can be rebuilt exactly. A later
// tick shifts memory and energy, which changes the apps' order as well as their figures.
core::Snapshot overviewBenchSnapshot(int tick, int apps) {
  core::Snapshot s;
  // Three seconds apart, so every tick rebuilds the app list.
  s.at = core::dateFromReference(3.0 * tick);
  s.interval = std::chrono::seconds(3);
  s.system.cpu.totalPercent = 20 + tick % 70;
  s.system.cpu.perCorePercent.assign(12, 30);
  // App, wired and compressed memory (8, 3 and 1 GiB) add up to the 12 GiB used; keep that sum
  // when changing one. Only the cached files grow with the tick.
  s.system.memory = {.totalBytes = 32ull << 30,
                     .usedBytes = 12ull << 30,
                     .appBytes = 8ull << 30,
                     .wiredBytes = 3ull << 30,
                     .compressedBytes = 1ull << 30,
                     .cachedFilesBytes = (6ull << 30) + tick * 1'000'000ull};
  s.system.disk.volumes = {{"boot", "Boot", 1ull << 40, 300ull << 30}};
  for (int app = 0; app < apps; ++app) {
    core::AppAggregate aggregate;
    aggregate.app.id = "app.bench." + std::to_string(app);
    aggregate.app.name = "Bench App " + std::to_string(app);
    aggregate.processCount = 1;
    // Between 50 and 1,046 MiB. App 1 at tick 1000 gives 8,919 % 997 = 943, so 993 MiB; one tick
    // later it has 1 MiB more, and an app at the top of the range drops back to 50.
    aggregate.memoryBytes = (50ull << 20) + static_cast<std::uint64_t>((app * 7919 + tick) % 997) * (1ull << 20);
    aggregate.energyMW = 10.0 * ((app * 31 + tick) % 211);
    s.apps.push_back(std::move(aggregate));
  }
  s.processCount = apps;
  return s;
}

QApplication& overviewBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_overview";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

void BM_OverviewUpdate500Apps(benchmark::State& state) {
  overviewBenchApplication();
  // A static override that would outlast this function, so it is cleared again after the loop.
  ui::SpringMotion::overrideReduceMotion(true);
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  auto hub = ui::AppServices::preview(prefs);
  hub->setRunner([](std::function<void()> work) { work(); });
  auto& metrics = hub->metrics();
  metrics.setVisible(true, ui::LiveMetrics::Surface::mainWindow);
  constexpr int distinct = 64;
  std::vector<core::SharedSnapshot> ticks;
  // Built ahead, as ticks 1000 to 1063, so making 500 apps is not counted in the update.
  for (int i = 0; i < distinct; ++i)
    ticks.push_back(std::make_shared<const core::Snapshot>(overviewBenchSnapshot(1000 + i, 500)));
  // The page is constructed over a model that already holds a snapshot, so the first timed pass is
  // an update and not a first fill.
  metrics.apply(ticks[0]);
  ui::OverviewView page(ui::overviewServices(*hub));
  page.resize(1100, 1300);
  page.show();
  QApplication::processEvents();
  QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
  int next = 1;
  for (auto _ : state) {
    metrics.apply(ticks[static_cast<std::size_t>(next)]);
    // Runs from 1 to 63 and then back to 1, because snapshot 0 served the setup. At the wrap the
    // snapshot time steps back, from tick 1063 to tick 1001.
    next = next + 1 < distinct ? next + 1 : 1;
    // Paints the page and its child widgets into the image at once, without waiting for a paint
    // event.
    page.render(&image);
    benchmark::DoNotOptimize(image.bits());
  }
  state.counters["tiles"] = static_cast<double>(page.shownTiles().size());
  ui::SpringMotion::overrideReduceMotion(std::nullopt);
}
BENCHMARK(BM_OverviewUpdate500Apps)->Unit(benchmark::kMillisecond);

// Calls the row builders directly on one unchanging snapshot, with no live model or page, so the
// cost of the rows can be told apart from the painting in the full update.
void BM_DonutRows500Apps(benchmark::State& state) {
  const auto snapshot = overviewBenchSnapshot(1, 500);
  for (auto _ : state) {
    auto memory = ui::DonutCards::memoryByApp(snapshot.apps, ui::ColorScheme::light);
    auto power = ui::DonutCards::powerByApp(snapshot.apps, ui::ColorScheme::light);
    benchmark::DoNotOptimize(memory.entries.data());
    benchmark::DoNotOptimize(power.entries.data());
  }
}
BENCHMARK(BM_DonutRows500Apps)->Unit(benchmark::kMicrosecond);

}  // namespace

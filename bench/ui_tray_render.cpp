// One tray-icon picture from a menu-bar reading of the demonstration data:
// the wide figure, graph and stacked looks at both scales, and the square
// figure a tray slot shows.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <vector>

#include "Simulated/SimulatedSnapshotSource.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"

namespace {

using namespace ombrelith;

// Text needs a GUI application; the offscreen platform needs no display.
QGuiApplication& trayBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_tray_render";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
  return application;
}

std::shared_ptr<const ui::MenuBarReading> trayBenchReading() {
  simulated::SimulatedSnapshotSource source;
  std::vector<core::SharedSnapshot> ticks;
  for (int i = 0; i < 130; ++i) ticks.push_back(std::make_shared<const core::Snapshot>(source.tick()));
  static ui::LiveMetrics metrics(nullptr, true);
  metrics.ingest(ticks);
  return metrics.menuBar();
}

void BM_TrayIconRender(benchmark::State& state) {
  trayBenchApplication();
  const auto reading = trayBenchReading();
  ui::MenuBarConfiguration configuration;
  configuration.mode = static_cast<ui::MenuBarMode>(state.range(0));
  for (auto _ : state) {
    if (configuration.mode == ui::MenuBarMode::icon) {
      benchmark::DoNotOptimize(ui::MenuBarIcon::squareImage(configuration, *reading, std::nullopt, Qt::black, 22, 2));
    } else {
      benchmark::DoNotOptimize(ui::MenuBarIcon::render(configuration, *reading));
    }
  }
}
BENCHMARK(BM_TrayIconRender)->DenseRange(0, 3)->ArgName("mode");

void BM_TraySquareFigure(benchmark::State& state) {
  trayBenchApplication();
  const auto reading = trayBenchReading();
  ui::MenuBarConfiguration configuration;
  configuration.mode = ui::MenuBarMode::figure;
  for (auto _ : state)
    benchmark::DoNotOptimize(ui::MenuBarIcon::squareImage(configuration, *reading, std::nullopt, Qt::black, 22, 2));
}
BENCHMARK(BM_TraySquareFigure);

}  // namespace

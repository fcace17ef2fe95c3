// The export side's two hot paths: one snapshot of 300 apps recorded into an
// activity recording (its lines built and gathered, with the chunked writes
// that come every 32 KiB), and one status image rendered and encoded as the
// Share menu makes it (900 points at scale 2). Targets: under 1 ms and under
// 100 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Export/ImageExport.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Reports/ShareActions.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/RecordingModel.h"

namespace {

using namespace ombrelith;

QApplication& exportBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_export";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

core::Snapshot exportBenchSnapshot() {
  simulated::SimulatedSnapshotSource source;
  core::Snapshot snapshot = source.tick();
  const auto seed = snapshot.apps;
  snapshot.apps.clear();
  for (int i = 0; snapshot.apps.size() < 300; ++i) {
    auto app = seed[static_cast<std::size_t>(i) % seed.size()];
    app.app.id += "-" + std::to_string(i);
    app.app.name += " " + std::to_string(i);
    app.cpuPercent = (i * 37) % 100 / 3.0;
    snapshot.apps.push_back(std::move(app));
  }
  return snapshot;
}

void BM_RecordingRecord(benchmark::State& state) {
  exportBenchApplication();
  testing::TestFolder folder;
  ui::RecordingModel model(ui::RecordingModel::Services{});
  model.dates = exporting::InternetDateFormatter(core::LocalCalendar("UTC"));
  model.begin(folder / "recording.csv", nullptr, core::ReferenceClock::now());
  const auto snapshot = exportBenchSnapshot();
  for (auto _ : state) model.record(snapshot);
  model.stop(false);
}
BENCHMARK(BM_RecordingRecord)->Unit(benchmark::kMicrosecond);

void BM_StatusImage(benchmark::State& state) {
  exportBenchApplication();
  simulated::SimulatedSnapshotSource source;
  std::vector<core::SharedSnapshot> ticks;
  for (int i = 0; i < 90; ++i) ticks.push_back(std::make_shared<const core::Snapshot>(source.tick()));
  ui::LiveMetrics metrics(nullptr, true);
  metrics.ingest(ticks);
  for (auto _ : state) {
    ui::StatusImageView view(metrics, "ThinkPad X1 Carbon", "Intel(R) Core(TM) i7-1185G7", core::ReferenceClock::now());
    benchmark::DoNotOptimize(
        exporting::ImageExport::png(view, ui::ShareActions::imageWidth, ui::ShareActions::imageScale));
  }
}
BENCHMARK(BM_StatusImage)->Unit(benchmark::kMillisecond);

}  // namespace

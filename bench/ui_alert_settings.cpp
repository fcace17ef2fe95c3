// The Alerts settings pane: building it with its 19 rule sections, and
// redrawing it after one change of a rule (the goal: under 30 ms each).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <memory>

#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "UI/Pages/Settings/AlertPaneEdits.h"
#include "UI/Pages/Settings/AlertSettingsPane.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactorySettings.h"

namespace {

using namespace ombrelith;

// Draws an alert settings pane off screen in two ways. One benchmark builds, sizes and grabs a
// fresh pane in each pass; the other keeps a single shown pane and changes a rule's threshold
// through the hub before each grab. Both create the one QApplication first, since no widget may
// exist without it, and both take their services from a preview hub over throwaway preferences.
QApplication& alertBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_alert_settings";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

// The member order matters: the preferences path needs the folder and the hub needs the
// preferences. Destruction runs in reverse, so the folder goes last.
struct AlertBenchHub {
  QTemporaryDir folder;
  core::Preferences preferences{std::filesystem::path(folder.path().toStdString()) / "preferences.json"};
  std::unique_ptr<ui::AppServices> hub = ui::AppServices::preview(preferences);
};

void BM_AlertPaneBuild(benchmark::State& state) {
  alertBenchApplication();
  AlertBenchHub bench;
  const core::LocalCalendar calendar("Europe/Berlin", "en_US");
  for (auto _ : state) {
    ui::AlertSettingsPane pane(ui::settingsServices(*bench.hub), calendar, "en_US");
    pane.resize(560, 680);
    benchmark::DoNotOptimize(pane.grab());
  }
}
BENCHMARK(BM_AlertPaneBuild)->Unit(benchmark::kMillisecond);

void BM_AlertPaneRedrawAfterOneChange(benchmark::State& state) {
  alertBenchApplication();
  AlertBenchHub bench;
  ui::AlertSettingsPane pane(ui::settingsServices(*bench.hub), core::LocalCalendar("Europe/Berlin", "en_US"), "en_US");
  pane.resize(560, 680);
  pane.show();
  QApplication::processEvents();
  double threshold = 60;
  for (auto _ : state) {
    // Starting from 60, the passes set 80, 60, 80 and so on, so each one hands the hub a threshold
    // that differs from the last.
    threshold = threshold == 60 ? 80 : 60;
    bench.hub->setAlertSettings(
        ui::AlertPaneEdits::withThreshold(bench.hub->alertSettings(), core::AlertRule::highCPU, threshold));
    benchmark::DoNotOptimize(pane.grab());
  }
}
BENCHMARK(BM_AlertPaneRedrawAfterOneChange)->Unit(benchmark::kMillisecond);

}  // namespace

// The History page's accessory battery card: the level charts of three
// accessories over a year of 10-minute readings (52,560 points each) painted
// for the one-year range: target under 16 ms for the three.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <memory>
#include <vector>

#include "Core/Records/BatteryHistory.h"
#include "UI/Shared/History/DeviceBatteryCard.h"

namespace {

using namespace ombrelith;

QApplication& accessoryBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_accessory_history";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

void BM_AccessoryHistoryPaint(benchmark::State& state) {
  accessoryBenchApplication();
  const auto now = core::ReferenceClock::now();
  std::vector<std::unique_ptr<ui::DeviceBatteryChart>> charts;
  for (int device = 0; device < 3; ++device) {
    core::DeviceBatteryHistory history;
    history.id = std::to_string(device);
    history.name = "Accessory " + std::to_string(device);
    const int readings = 365 * 24 * 6;
    for (int i = 0; i < readings; ++i) {
      // A week's discharge from full, then a charge.
      const double level = 100 - (i % (7 * 24 * 6)) * 100.0 / (7 * 24 * 6);
      history.points.push_back({now - std::chrono::minutes(10 * (readings - i)), level});
    }
    auto chart = std::make_unique<ui::DeviceBatteryChart>(history, core::HistoryRange::y1);
    chart->setNow(now);
    chart->resize(640, 90);
    charts.push_back(std::move(chart));
  }
  QImage image(640, 90, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    for (auto& chart : charts) {
      image.fill(Qt::transparent);
      chart->render(&image);
    }
    benchmark::DoNotOptimize(image.bits());
  }
}
BENCHMARK(BM_AccessoryHistoryPaint)->Unit(benchmark::kMillisecond);

}  // namespace

// One reload of the widget program: the widget file read and decoded, the
// provider's entry made and the face painted, for a medium system widget
// and the today widget, over the busy day of the tests' fixture. Target:
// under 5 ms for the pair.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "Core/Foundation/Files.h"
#include "OmbrelithWidgets/WidgetFace.h"
#include "OmbrelithWidgets/WidgetRenders.h"
#include "Testing/TestFolder.h"

namespace {

using namespace ombrelith;

// Text needs a GUI application; the offscreen platform needs no display.
QGuiApplication& widgetBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_widget_reload";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
  return application;
}

void BM_WidgetReload(benchmark::State& state) {
  widgetBenchApplication();
  testing::TestFolder group;
  const auto bytes = core::readFile(std::filesystem::path(OMBRELITH_WIDGET_FIXTURES) / "snapshot-busy.json");
  auto snapshot = readouts::WidgetSnapshot::decode(*bytes);
  const core::Date now = snapshot->updatedAt;
  group.write("Library/Application Support/widget-snapshot.json", *snapshot->encoded());
  const auto root = group.path();
  const widgets::WidgetSetup setup{std::string("Ombrelith"),
                                   [root](const std::string&) { return std::optional(root); }};
  QImage medium(widgets::familySize(widgets::WidgetFamily::medium).toSize(), QImage::Format_ARGB32_Premultiplied);
  QImage today(medium.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    for (auto [kind, image] :
         {std::pair{widgets::WidgetKind::system, &medium}, std::pair{widgets::WidgetKind::today, &today}}) {
      const auto face = widgets::loadFace(kind, widgets::WidgetFamily::medium, setup, now, false);
      image->fill(Qt::transparent);
      QPainter painter(image);
      widgets::paintFace(painter, face, medium.size(), ui::ColorScheme::light, widgets::renderCalendar());
    }
    benchmark::DoNotOptimize(medium.constBits());
  }
}
BENCHMARK(BM_WidgetReload)->Unit(benchmark::kMillisecond);

}  // namespace

// The design tokens a frame reads (some 260 lookups) and one paint of a
// sparkline's bars: the interface's per-frame hot paths.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/SparklineBars.h"
#include "UI/Foundation/Tokens.h"

namespace {

using namespace ombrelith;

// Members are initialised before the constructor body runs, in the order they are declared: prefs,
// then the customization built on it, then the application. That is why the body can already pass
// the customization's address to the tokens.
struct TokenBenchSetup {
  TokenBenchSetup() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_ui_tokens";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    ui::Tokens::useCustomization(&customization);
  }
  core::Preferences prefs{std::filesystem::temp_directory_path() / "ombrelith-bench-ui-tokens.json"};
  ui::Customization customization{prefs};
};

// One static setup serves both benchmarks, so the address given to the tokens stays valid between
// them.
TokenBenchSetup& tokenBenchSetup() {
  static TokenBenchSetup setup;
  return setup;
}

// One frame's worth of lookups: mostly the subheadline font, then metric
// colours, status colours, spacings and card widths.
void BM_TokensPerFrame(benchmark::State& state) {
  tokenBenchSetup();
  for (auto _ : state) {
    for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(ui::Tokens::Typography::subheadline());
    // Thirty lookups go five times round the first six tab values.
    for (int i = 0; i < 30; ++i)
      benchmark::DoNotOptimize(ui::Tokens::Colors::metric(static_cast<ui::MetricTab>(i % 6), ui::ColorScheme::dark));
    for (int i = 0; i < 15; ++i)
      benchmark::DoNotOptimize(ui::Tokens::Colors::statusOutline(ui::MetricStatus::elevated, ui::ColorScheme::light,
                                                                 ui::Contrast::standard));
    for (int i = 0; i < 15; ++i) {
      benchmark::DoNotOptimize(ui::Tokens::Spacing::cardPadding());
      benchmark::DoNotOptimize(ui::Tokens::Layout::cardWidth());
    }
  }
  state.SetLabel("260 lookups per iteration");
}
BENCHMARK(BM_TokensPerFrame);

void BM_SparklineBarsPaint(benchmark::State& state) {
  tokenBenchSetup();
  std::vector<double> values;
  // The sine keeps the values between 10 and 90, inside the 0 to 100 domain used below; one wave
  // takes about 31 values, so 120 hold nearly four.
  for (int i = 0; i < 120; ++i) values.push_back(50 + 40 * std::sin(i / 5.0));
  QImage image(240, 64, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // The painter ends with each pass, as an image can have only one active painter at a time.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::blue);
    // The rectangle leaves a margin of 4 pixels on each side of the 240 by 64 image.
    for (const auto& bar :
         ombrelith::ui::SparklineBars::paths(values, ombrelith::ui::ValueDomain{0, 100}, QRectF(4, 4, 232, 56)))
      painter.drawPath(bar);
  }
}
BENCHMARK(BM_SparklineBarsPaint);

}  // namespace

// The next-computer report page: choosing its arrangement (every variant
// measured) and rendering the one-page PDF. Target: under 150 ms.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cmath>

#include "UI/Pages/NextMac/NextMacPage.h"
#include "UI/Pages/NextMac/NextMacSheet.h"

namespace {

using namespace ombrelith;
using Advice = core::UpgradeAdvice;

// Fills the report with fixed figures, so every run lays out the same page. The start is derived
// from the end, which keeps the span equal to the 30 days stated above it.
ui::NextMacReport nextMacBenchReport() {
  ui::NextMacReport report;
  report.days = 30;
  report.end = core::dateFromReference(787'000'000);
  report.start = report.end - std::chrono::hours(24 * 30);
  report.macName = "Workstation";
  report.chip = "Processor";
  report.installedMemory = 16ull << 30;
  report.diskCapacity = 512'000'000'000;
  auto& a = report.advice;
  a.form = Advice::Form::pro;
  a.formReason = "Long builds and many open apps.";
  a.memoryVerdict = 32;
  a.storageVerdict = 1'000'000'000'000;
  a.hoursRecorded = 300;
  // One need for each of the five kinds, all with the same texts and fit, so the rows differ by
  // kind alone.
  for (auto kind : {Advice::Kind::processor, Advice::Kind::memory, Advice::Kind::graphics, Advice::Kind::storage,
                    Advice::Kind::battery})
    a.needs.push_back({kind, Advice::Fit::tight, "Verdict", "A headline of a sentence or two about the use seen.",
                       {"typical 20%", "busy 70%"}, Advice::Usage{0.2, 0.7, 1.0}, "App"});
  // The first figure climbs with the hour, from 20 at midnight to 43 at hour 23.
  for (int hour = 0; hour < 24; ++hour) a.day.push_back({hour, 20.0 + hour, 40.0, 5.0});
  a.busiestHours = Advice::HourRange{9, 11};
  return report;
}

// The platform must be set before the application is constructed, since Qt picks its platform
// plugin there; set later, it would have no effect.
QGuiApplication& nextMacBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_next_mac";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication application(argc, argv);
  return application;
}

void BM_NextMacLayoutAndPdf(benchmark::State& state) {
  nextMacBenchApplication();
  const auto report = nextMacBenchReport();
  // Made once, outside the loop, so its allocation is not timed.
  QImage device(612, 792, QImage::Format_ARGB32);
  for (auto _ : state) {
    auto variant = ui::NextMacPainting::chosenVariant(report, device);
    // Takes the report alone, not the variant chosen above, so the time reported is the sum of two
    // separate calls.
    auto pdf = ui::NextMacSheet::pdfData(report);
    benchmark::DoNotOptimize(variant);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_NextMacLayoutAndPdf)->Unit(benchmark::kMillisecond);

}  // namespace

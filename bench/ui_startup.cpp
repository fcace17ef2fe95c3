// The Startup page's hot paths with 500 items under 40 owners: applying a
// read (grouping with the collator and the summary) and the table's first
// layout and paint. Targets: the apply under 5 ms, the table under 50 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Startup/StartupSource.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/Startup/StartupTable.h"
#include "UI/Shared/Startup/StartupModel.h"

namespace {

using namespace ombrelith;

QApplication& startupBenchApplication() {
  static int argc = 1;
  static char name[] = "bench_ui_startup";
  static char* argv[] = {name, nullptr};
  // Qt chooses its platform plugin while the application is constructed, so the variable must be
  // set before that line.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication application(argc, argv);
  return application;
}

class StartupBenchSource final : public startup::StartupSource {
 public:
  std::vector<startup::StartupItem> list;
  StartupBenchSource() {
    for (int i = 0; i < 500; ++i) {
      startup::StartupItem item;
      item.id = "/home/u/.config/autostart/item-" + std::to_string(i) + ".desktop";
      item.label = "item-" + std::to_string(i);
      item.name = "Item " + std::to_string(499 - i);
      item.plistPath = item.id;
      // As 40 is a multiple of 4, the items of one owner share a kind: items 5, 45 and 85 all
      // belong to Owner 5 and get kind value 1.
      item.kind = static_cast<startup::StartupKind>(i % 4);
      item.owner.name = "Owner " + std::to_string(i % 40);
      // Owner 0, with the 13 items 0, 40, up to 480, is the one of unknown evidence, and its
      // bundlePath is left unset.
      if (i % 40 == 0) {
        item.owner.evidence = startup::StartupOwner::Evidence::unknown;
      } else {
        item.owner.evidence = startup::StartupOwner::Evidence::executablePath;
        item.owner.bundlePath = "/usr/share/applications/owner-" + std::to_string(i % 40) + ".desktop";
      }
      item.isRunning = i % 3 == 0;
      if (i % 7 == 0) item.flags.push_back({startup::StartupFlag::Kind::broken, "Its program is missing."});
      list.push_back(std::move(item));
    }
  }
  // Hands out a copy, so a caller can reorder the items without changing the list.
  std::vector<startup::StartupItem> items() const override { return list; }
  int macOSItemCount() const override { return 300; }
};

void BM_ApplyFiveHundredItems(benchmark::State& state) {
  startupBenchApplication();
  // Declared before the preferences whose file lies in it, so the folder outlives them.
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  auto source = std::make_shared<StartupBenchSource>();
  ui::StartupModel model(source, nullptr, preferences);
  // The same model is loaded in each pass, and the events a load queues are delivered inside the
  // loop, so work deferred to them is timed as well.
  for (auto _ : state) {
    model.load();
    QCoreApplication::sendPostedEvents();
  }
  state.counters["groups"] = static_cast<double>(model.groups().size());
}
BENCHMARK(BM_ApplyFiveHundredItems)->Unit(benchmark::kMillisecond);

void BM_TableFirstLayoutAndPaint(benchmark::State& state) {
  startupBenchApplication();
  testing::TestFolder folder;
  core::Preferences preferences(folder / "preferences.json");
  ui::StartupModel model(std::make_shared<StartupBenchSource>(), nullptr, preferences);
  // Loaded once ahead of the loop, which leaves the table as the only thing timed.
  model.load();
  QCoreApplication::sendPostedEvents();
  QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // A new table in each pass keeps an earlier layout from being reused. It is not shown;
    // render() carries out the pending layout before it paints.
    ui::StartupTable table(model);
    table.resize(900, 700);
    table.render(&image);
  }
}
BENCHMARK(BM_TableFirstLayoutAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

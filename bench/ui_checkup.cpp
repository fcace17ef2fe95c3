// One checkup gathering over a hub whose history store holds a generated
// year: cold (the out-of-the-ordinary model reads its fourteen past days)
// and warm (a second gathering a minute later, served from the caches).
// Target: under 100 ms warm, and no cached source read again; the counters
// report the store reads per gathering and how often the sources kept by
// their models (protections, installed software, reclaimable space) were
// read in the warm gathering.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/LatestValue.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Privacy/SecuritySource.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Checkup/CheckupGathering.h"
#include "UI/Shared/Checkup/CheckupServices.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Storage/Reclaimable.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactory.h"

namespace {

using namespace ombrelith;
using core::Date;
using core::Metric;

// Times the gathering of checkup inputs from a hub wired to sources in memory. Bench owns the
// sources, builds the hub around them and, in gather, runs the event loop until the result
// callback fires. The history store, the security and software sources and the reclaimable
// measurement raise counters when read. The cold benchmark makes a new Bench for each pass, so
// nothing is cached; the warm one gathers once untimed, then again on the same Bench, and reports
// how far the counters moved. The QApplication has to exist before either starts.
constexpr double day = 86'400;

// Subscriptions are real, but nothing here publishes to the broadcaster, so no snapshot arrives
// from this source while a gathering is timed.
class Silent final : public core::SnapshotSource {
 public:
  core::LatestValueBroadcaster<core::SharedSnapshot> broadcaster;
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override {
    return broadcaster.subscribe(std::move(onArrival));
  }
  void setCadence(core::SamplingCadence) override {}
};

// Saving and recording report success and drop what they are given, so a later load still returns
// a default state and an empty alert list.
class NoAlerts final : public core::AlertStateStore {
 public:
  std::expected<core::AlertState, core::StoreError> loadState() override { return core::AlertState{}; }
  std::expected<void, core::StoreError> saveState(const core::AlertState&) override { return {}; }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t) override { return {}; }
  std::expected<void, core::StoreError> recordAlert(const core::Alert&) override { return {}; }
};

// A year of minutes and days for 40 apps, answered from memory, counting
// every read.
class YearHistory final : public core::HistoryStore,
                          public core::DailyHistoryStore,
                          public core::FocusStore,
                          public core::PowerEventStore,
                          public core::BatteryUseStore {
 public:
  // Raised by the methods that stand for a counted read. Atomic, so that a read from another
  // thread would still be counted correctly. A new override needs its own increment to show up in
  // the counters.
  std::atomic<int> reads{0};
  Date now;
  std::vector<core::SeriesPoint> minutes;
  std::vector<core::DayValue> days;
  std::vector<core::AppTotal> apps;

  explicit YearHistory(Date at) : now(at) {
    // Newest first: 1,440 points from now back to 23 hours 59 minutes earlier, all with the same
    // two figures.
    for (int m = 0; m < 1440; ++m) minutes.push_back({now - std::chrono::duration<double>(60.0 * m), 30, 60});
    // Also newest first, which dailyValues relies on to return the latest days. The value falls by
    // 1e8 a day, from 1e11 today to 6.36e10 on the oldest day, so it stays positive.
    for (int d = 0; d < 365; ++d) days.push_back({now - std::chrono::duration<double>(day * d), 1e11 - d * 1e8, 0});
    for (int a = 0; a < 40; ++a) {
      core::AppTotal total;
      total.app.id = "app." + std::to_string(a);
      total.app.name = "App " + std::to_string(a);
      // Totals climb with the index, from 1,000 for app.0 to 40,000 for app.39.
      total.value = 1000.0 * (a + 1);
      apps.push_back(total);
    }
  }
  std::expected<void, core::StoreError> record(const core::Snapshot&) override { return {}; }
  // Metric, app and range are ignored: each call copies the same 1,440 points, so the store's
  // share of the time is a copy and not a query.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                         core::HistoryRange) override {
    ++reads;
    return minutes;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, core::HistoryRange,
                                                                       std::int64_t) override {
    ++reads;
    return apps;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(Metric, core::HistoryRange,
                                                                             std::int64_t) override {
    ++reads;
    return apps;
  }
  std::expected<double, core::StoreError> total(Metric, core::HistoryRange) override { return 0.0; }
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, core::StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(Metric, int count) override {
    ++reads;
    // The count is capped at what is held: 14 gives the latest 14 days and 400 gives all 365. A
    // negative count turns into a huge unsigned number and also gives all of them.
    return std::vector<core::DayValue>(days.begin(), days.begin() + std::min<std::size_t>(count, days.size()));
  }
  // The dates don't narrow the answer; a request for one past day gets the same points as any
  // other.
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                         Date, Date) override {
    ++reads;
    return minutes;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, Date, Date, int limit) override {
    ++reads;
    return std::vector<core::AppTotal>(apps.begin(), apps.begin() + std::min<std::size_t>(limit, apps.size()));
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<Metric>&, Date, Date,
                                                                         int) override {
    return apps;
  }
  std::expected<double, core::StoreError> total(const std::vector<Metric>&, Date, Date) override { return 0.0; }
  // Puts the start of the records 365 days before now, a day earlier than the oldest entry in
  // days, which is 364 days back.
  std::expected<std::optional<Date>, core::StoreError> firstRecorded() override {
    return now - std::chrono::duration<double>(365 * day);
  }
  std::expected<void, core::StoreError> saveSpan(const core::AppIdentity&, Date, Date) override { return {}; }
  std::expected<std::vector<core::AppTotal>, core::StoreError> timeByApp(Date, Date, std::int64_t) override {
    return {};
  }
  std::expected<double, core::StoreError> totalTime(Date, Date) override { return 0.0; }
  std::expected<std::optional<Date>, core::StoreError> firstStart() override {
    ++reads;
    return now - std::chrono::duration<double>(365 * day);
  }
  std::expected<std::map<std::string, Date>, core::StoreError> lastFrontByApp() override {
    ++reads;
    return std::map<std::string, Date>{};
  }
  std::expected<std::vector<core::FocusStretch>, core::StoreError> spans(Date, Date) override { return {}; }
  std::expected<void, core::StoreError> savePowerEvent(const core::PowerEvent&) override { return {}; }
  // A successful but empty list, still counted as a read.
  std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(std::int64_t) override {
    ++reads;
    return {};
  }
  using core::PowerEventStore::powerEvents;
  std::expected<core::BatteryUse, core::StoreError> batteryUse(Date, Date, std::int64_t) override {
    ++reads;
    return core::BatteryUse{{}, 40'000, 30};
  }
  std::expected<std::optional<Date>, core::StoreError> onBatterySince(Date) override { return std::nullopt; }
};

// Only settings() raises the counter; the other three return empty readings uncounted. The
// kept-source figure therefore stands for calls to settings().
class CountingSecurity final : public core::SecuritySource {
 public:
  std::atomic<int> reads{0};
  core::SecuritySettings settings() override {
    ++reads;
    return {true, true, std::nullopt, std::nullopt, true, true};
  }
  core::PermissionsReading permissions() override { return core::PermissionsReading::read({}, {}); }
  std::vector<core::SystemExtensionItem> systemExtensions() override { return {}; }
  core::BrowserExtensionsReading browserExtensions() override { return {}; }
};

// Only inventory() is counted. The upgrade methods do nothing, so a gathering can't touch the
// machine's real packages through this source.
class CountingSoftware final : public core::InstalledSoftwareSource {
 public:
  std::atomic<int> reads{0};
  std::vector<core::InstalledSoftware> inventory() override {
    ++reads;
    std::vector<core::InstalledSoftware> items(120);
    for (std::size_t i = 0; i < items.size(); ++i) {
      items[i].name = "formula" + std::to_string(i);
      items[i].version = "1.0";
      // Indices 0, 7, 14 and so on up to 119 get a newer version, which makes 18 of the 120 items
      // outdated.
      if (i % 7 == 0) items[i].latest = "1.1";
    }
    return items;
  }
  std::optional<core::VulnerabilityScan> vulnerabilities() override { return std::nullopt; }
  std::vector<std::string> upgradePlan(const std::vector<std::string>&) override { return {}; }
  core::UpgradeResult upgrade(const core::UpgradeConfirmation&) override { return {}; }
};

// Members are built in the order they are declared: prefs needs folder, history needs now, and hub
// needs metrics, history and prefs. Moving one above something it uses would read an object that
// isn't built yet.
struct Bench {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  // A fixed instant, so the generated history and the day boundaries are the same on each run,
  // whatever the machine's clock says.
  Date now = core::LocalCalendar("UTC").date(2026, 3, 4, 9);
  std::shared_ptr<YearHistory> history = std::make_shared<YearHistory>(now);
  std::shared_ptr<ui::LiveMetrics> metrics = std::make_shared<ui::LiveMetrics>(std::make_shared<Silent>(), true);
  ui::AppServices hub{metrics, history, std::make_shared<NoAlerts>(),      core::AlertSettings::defaults(),
                      nullptr, nullptr, [](const core::AlertSettings&) {}, prefs};
  std::shared_ptr<CountingSecurity> security = std::make_shared<CountingSecurity>();
  std::shared_ptr<CountingSoftware> software = std::make_shared<CountingSoftware>();
  std::atomic<int> measured{0};
  // Takes the measurement, a runner that does the work at once on the calling thread, and a clock.
  // The lambdas capture this, so the Bench must stay at one address. The clock keeps returning
  // now, even when gather is given a later time.
  ui::ReclaimableCache reclaimable{[this](Date) {
                                     ++measured;
                                     ui::Reclaimable found;
                                     found.trash = 2'000'000'000;
                                     return found;
                                   },
                                   [](std::function<void()> work) { work(); }, [this] { return now; }};
  Bench() {
    // Work handed to this runner is finished before the call returns, so its cost falls inside the
    // timed gathering and no thread is started for it.
    hub.setRunner([](std::function<void()> work) { work(); });
    hub.setControls(ui::previewControls());
    hub.setSecuritySource(security);
    hub.setSoftwareSource(software);
  }
  // Reads of the sources their models keep, so far.
  int keptSourceReads() const { return security->reads + software->reads + measured; }

  // Turns the callback into a blocking call. The callback writes to done on this stack frame, so
  // the function must not return before it has fired. If it fires during the call, the loop is
  // skipped; otherwise events are processed without sleeping, and a callback that never came would
  // leave this spinning.
  void gather(Date at) {
    ui::CheckupGathering::Options options;
    options.now = [at] { return at; };
    options.calendar = core::LocalCalendar("UTC");
    options.reclaimable = &reclaimable;
    bool done = false;
    ui::CheckupGathering::gather(ui::checkupPageServices(hub), options, [&](core::CheckupInputs inputs) {
      benchmark::DoNotOptimize(inputs);
      done = true;
    });
    while (!done) QCoreApplication::processEvents();
  }
};

// Created on the first call and kept for the life of the process, with argc and argv static
// because Qt refers to them throughout. Unlike the other UI benchmarks here it sets no platform,
// so Qt takes one from the environment or its default.
QApplication& application() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

void BM_CheckupGatheringCold(benchmark::State& state) {
  application();
  int reads = 0;
  for (auto _ : state) {
    // Building the Bench, with its temporary folder and generated data, is left out of the timing,
    // and so is its destruction below.
    state.PauseTiming();
    auto bench = std::make_unique<Bench>();
    state.ResumeTiming();
    bench->gather(bench->now);
    // Overwritten on each pass, so the counter shows the reads of the last gathering and not a
    // sum. The Bench is new each time, so its count starts at zero.
    reads = bench->history->reads;
    state.PauseTiming();
    bench.reset();
    state.ResumeTiming();
  }
  state.counters["store reads"] = reads;
}
BENCHMARK(BM_CheckupGatheringCold)->Unit(benchmark::kMillisecond);

void BM_CheckupGatheringWarm(benchmark::State& state) {
  application();
  Bench bench;
  // Fills the caches before the timed loop, and its reads become the cold figures reported below.
  bench.gather(bench.now);
  const int cold = bench.history->reads;
  const int keptCold = bench.keptSourceReads();
  int perGathering = 0;
  int keptWarm = 0;
  for (auto _ : state) {
    const int before = bench.history->reads;
    const int keptBefore = bench.keptSourceReads();
    // Each pass asks for the same instant, one minute after the first gathering. Time doesn't move
    // on between passes, so however many run, the caches never see a request later than that
    // minute.
    bench.gather(bench.now + std::chrono::seconds(60));
    // The counters run on over the life of the Bench, so the reads of one gathering are the
    // difference from the value taken just before it. The last pass is the one reported.
    perGathering = bench.history->reads - before;
    keptWarm = bench.keptSourceReads() - keptBefore;
  }
  state.counters["store reads cold"] = cold;
  state.counters["store reads warm"] = perGathering;
  state.counters["kept sources read cold"] = keptCold;
  // 0 when no cached source is read again.
  state.counters["kept sources read warm"] = keptWarm;
}
BENCHMARK(BM_CheckupGatheringWarm)->Unit(benchmark::kMillisecond);

}  // namespace

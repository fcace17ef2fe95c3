// Figures weighed by the seconds they cover: a snapshot by its interval, a
// row by its covered seconds, every roll-up and sum of rows holding exactly
// the amount (average × seconds) of the rows it came from, and the readers
// answering the same amounts over ticks of any cadence.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>

#include "HistoryTestSupport.h"
#include "Testing/Fixtures.h"

namespace ombrelith::history {
namespace history_weighting_tests {

using core::HistoryRange;
using core::Metric;
using testing::HistoryStoreTest;
using testing::testAggregate;
using testing::testApp;
using testing::testNoon;
using testing::testSnapshot;
using testing::unixDate;

// Within a relative 1e-12 (sums of the same figures grouped otherwise).
void weightingExpectSame(double actual, double expected, const std::string& what) {
  EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::abs(expected))) << what;
}

struct WeightingTick {
  double interval;
  double cpu;
  std::optional<double> gpu;
};

struct WeightingMinuteCase {
  const char* name;
  std::vector<WeightingTick> ticks;
  double average;  // the app's CPU
  double seconds;
  std::optional<double> gpuAverage;
  double gpuSeconds;
};

TEST(HistoryWeighting, AMinuteWeighsEachSnapshotByTheSecondsItStandsFor) {
  std::vector<WeightingTick> mixed{{10, 30, std::nullopt}, {10, 30, std::nullopt}, {10, 30, std::nullopt}};
  for (int i = 0; i < 30; ++i) mixed.push_back({1, 60, 5});
  const std::vector<WeightingMinuteCase> cases{
      // Per snapshot the minute read (3 × 30 + 30 × 60) / 33 = 57.3.
      {"three 10 s ticks and thirty 1 s ticks", mixed, (3 * 300.0 + 30 * 60.0) / 60, 60, 5, 30},
      // The first tick has no interval: it stands for no time.
      {"the first tick", {{0, 100, 50}, {30, 20, std::nullopt}, {30, 40, 10}}, 30, 60, 10, 30},
      // A tick after a suspend stands for a minute, not for the hours asleep.
      {"a tick after a suspend",
       {{7'200, 5, std::nullopt}, {10, 75, std::nullopt}},
       (5 * 60 + 75 * 10) / 70.0,
       70,
       std::nullopt,
       0},
      // Only first ticks: no time, so the plain mean and no amount.
      {"first ticks alone", {{0, 10, std::nullopt}, {0, 30, std::nullopt}}, 20, 0, std::nullopt, 0},
  };
  const auto app = testApp("app");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MinuteAccumulator minute;
    double at = testNoon;
    for (const auto& tick : c.ticks)
      minute.add(testSnapshot(at += 0.5, 1, {testAggregate(app, tick.cpu, tick.gpu)}, tick.interval));
    const auto& bucket = minute.buckets.at("app");
    EXPECT_EQ(bucket.samples, static_cast<std::int64_t>(c.ticks.size()));
    EXPECT_DOUBLE_EQ(bucket.seconds, c.seconds);
    const auto& cpu = bucket.metrics[static_cast<std::size_t>(Metric::cpu)];
    EXPECT_DOUBLE_EQ(cpu.average(), c.average);
    EXPECT_DOUBLE_EQ(cpu.average() * bucket.seconds, c.average * c.seconds);  // the amount
    const auto& gpu = bucket.metrics[static_cast<std::size_t>(Metric::gpu)];
    EXPECT_EQ(gpu.reported > 0, c.gpuAverage.has_value());
    if (c.gpuAverage) {
      EXPECT_DOUBLE_EQ(gpu.average(), *c.gpuAverage);
    }
    EXPECT_DOUBLE_EQ(gpu.seconds, c.gpuSeconds);
    // Maximums stay maximums, whatever a tick's weight.
    double most = 0;
    for (const auto& tick : c.ticks) most = std::max(most, tick.cpu);
    EXPECT_EQ(cpu.maximum, most);
  }
}

// A minute of 1 s ticks and 10 s ticks written through the store: its rows
// keep the seconds and the seconds-weighted average, so the bytes it holds
// are the bytes written.
TEST_F(HistoryStoreTest, AMinuteOfMixedTicksIsWrittenWithItsSecondsAndItsAmount) {
  const auto writer = testApp("writer");
  double bytes = 0;
  double busy = 0;
  double at = testNoon - 1;
  auto tick = [&](double interval, double cpu, double rate) {
    at += interval;
    auto aggregate = testAggregate(writer, cpu);
    aggregate.diskWriteBPS = rate;
    auto snapshot = testSnapshot(at, cpu * 2, {aggregate}, interval);
    snapshot.system.disk.writeBPS = rate;
    bytes += rate * interval;
    busy += cpu * 2 * interval;
    ASSERT_TRUE(store().record(snapshot));
  };
  tick(1, 10, 100);
  for (int i = 0; i < 3; ++i) tick(10, 20, 1'000);   // hidden: 10 s ticks
  for (int i = 0; i < 29; ++i) tick(1, 40, 50'000);  // shown: 1 s ticks
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 0)));
  const auto from = unixDate(testNoon);
  const auto to = unixDate(testNoon + 60);
  for (const std::string app : {"*", "writer"}) {
    SCOPED_TRACE(app);
    const auto rows = store().tierRows(Tier::minute, Metric::diskWrite, app, from, to);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    const auto& row = rows->front();
    EXPECT_EQ(row.samples, 33);
    EXPECT_DOUBLE_EQ(row.seconds, 60);
    weightingExpectSame(row.amount(), bytes, "bytes written");
    EXPECT_EQ(row.maximum, 50'000);
  }
  const auto cpu = store().tierRows(Tier::minute, Metric::cpu, "*", from, to);
  ASSERT_TRUE(cpu && cpu->size() == 1u);
  weightingExpectSame(*cpu->front().average, busy / 60, "machine CPU");
  // One snapshot, one vote would have read (20 + 3 × 40 + 29 × 80) / 33.
  EXPECT_GT(std::abs((20 + 3 * 40 + 29 * 80) / 33.0 - busy / 60) / (busy / 60), 0.05);
  weightingExpectSame(*store().total(Metric::diskWrite, HistoryRange::h12), bytes, "total");
}

// Four hours across a midnight, recorded tick by tick with the window shown
// (1 s ticks) and hidden (10 s ticks) in turn, switching within minutes and
// quarters; one app only while it is shown, the GPU read only then and the
// battery's temperature while charging only in some minutes. Every roll-up
// and every sum of rows holds exactly the seconds and amounts of the rows it
// came from, and the hours hold what the snapshots had.
TEST_F(HistoryStoreTest, EveryRollUpHoldsTheAmountOfTheRowsItCameFrom) {
  const double start = testNoon + 9 * 3'600 + 40 * 60;  // 21:40 UTC
  const double end = start + 3 * 3'600 + 40 * 60;       // 01:20 the next day
  const auto steady = testApp("steady");
  const auto shown = testApp("shown");
  std::map<long long, double> truthByHour;  // the machine's CPU amount per hour
  setNow(start);
  auto& history = openStore();
  double at = start;
  double previous = start - 1;
  while (at < end) {
    // Shown for 15 minutes, then hidden for 15, starting at 7.5 past.
    const bool visible = std::fmod(at - start + 450, 1'800) < 900;
    const double cpu = 20 + 10 * std::sin(at / 500);
    auto a = testAggregate(steady, cpu / 4, visible ? std::optional(cpu / 3) : std::nullopt);
    a.diskWriteBPS = 1'000 + 100 * std::cos(at / 300);
    std::vector<core::AppAggregate> apps{a};
    if (visible) {
      auto b = testAggregate(shown, cpu / 2);
      b.diskWriteBPS = 5'000;
      apps.push_back(b);
    }
    auto snapshot = testSnapshot(at, cpu, apps, at - previous);
    snapshot.system.memory.swapUsedBytes = static_cast<std::uint64_t>(1e6 + 1e3 * std::fmod(at, 97));
    if (visible) snapshot.system.gpu = core::GPUStats{"gpu", cpu / 2, std::nullopt};
    core::BatteryStats battery;
    battery.isCharging = std::fmod(at, 420) < 150;
    battery.temperatureCelsius = 30 + std::fmod(at, 7);
    snapshot.system.battery = battery;
    setNow(at);
    ASSERT_TRUE(history.record(snapshot));
    truthByHour[static_cast<long long>(std::floor(at / 3'600)) * 3'600] += cpu * std::min(60.0, at - previous);
    previous = at;
    at += visible ? 1 : 10;
  }
  ASSERT_TRUE(history.flush());

  // Per key, the seconds and the amounts of CPU, bytes written and the GPU
  // (or, for the machine's own table, swap in use and the battery's
  // temperature while charging), and the seconds that reported the last.
  using Amounts = std::map<std::string, std::vector<double>>;
  auto read = [&](const std::string& sql) {
    Amounts out;
    SQLite::Statement s(raw(), sql);
    while (s.executeStep())
      for (int i = 1; i < s.getColumnCount(); ++i)
        out[s.getColumn(0).getString()].push_back(s.getColumn(i).getDouble());
    return out;
  };
  const std::string gpu = "COALESCE(gpuSeconds, seconds)";
  const std::string rowAmounts = "SUM(seconds), SUM(cpuAvg * seconds), SUM(diskWriteAvg * seconds), SUM(gpuAvg * " +
                                 gpu + "), TOTAL(CASE WHEN gpuAvg IS NOT NULL THEN " + gpu + " END)";
  const std::string charging = "COALESCE(batteryTempChargingSeconds, seconds)";
  const std::string machineAmounts = "SUM(seconds), SUM(swapUsedAvg * seconds), 0, SUM(batteryTempChargingAvg * " +
                                     charging + "), TOTAL(CASE WHEN batteryTempChargingAvg IS NOT NULL THEN " +
                                     charging + " END)";
  struct RollUp {
    const char* name;
    std::string coarse;
    std::string fine;
  };
  const std::vector<RollUp> rollUps{
      {"quarters of minutes", "SELECT t || '/' || app, " + rowAmounts + " FROM quarter GROUP BY t, app",
       "SELECT ((t / 900) * 900) || '/' || app, " + rowAmounts + " FROM minute GROUP BY t / 900, app"},
      {"hours of quarters", "SELECT t || '/' || app, " + rowAmounts + " FROM hour GROUP BY t, app",
       "SELECT ((t / 3600) * 3600) || '/' || app, " + rowAmounts + " FROM quarter GROUP BY t / 3600, app"},
      {"the machine's quarters", "SELECT t, " + machineAmounts + " FROM quarter_machine GROUP BY t",
       "SELECT (t / 900) * 900, " + machineAmounts + " FROM minute_machine GROUP BY t / 900"},
      {"the machine's hours", "SELECT t, " + machineAmounts + " FROM hour_machine GROUP BY t",
       "SELECT (t / 3600) * 3600, " + machineAmounts + " FROM quarter_machine GROUP BY t / 3600"},
      {"days of hours", "SELECT day || '/' || app, seconds, cpuSum, diskWriteSum, gpuSum FROM app_day",
       "SELECT (t - t % 86400) || '/' || app, " + rowAmounts + " FROM hour GROUP BY t - t % 86400, app"},
      {"days of quarters", "SELECT day || '/' || app, seconds, cpuSum, diskWriteSum, gpuSum FROM quarter_day",
       "SELECT (t - t % 86400) || '/' || app, " + rowAmounts + " FROM quarter GROUP BY t - t % 86400, app"},
      {"blocks of minutes", "SELECT block || '/' || app, seconds, cpuSum, diskWriteSum, gpuSum FROM minute_block_sum",
       "SELECT (t / 900) || '/' || app, " + rowAmounts + " FROM minute GROUP BY t / 900, app"},
  };
  for (const auto& rollUp : rollUps) {
    SCOPED_TRACE(rollUp.name);
    const auto coarse = read(rollUp.coarse);
    const auto fine = read(rollUp.fine);
    EXPECT_GE(coarse.size(), 4u);
    for (const auto& [key, amounts] : coarse) {
      ASSERT_TRUE(fine.contains(key)) << key;
      // The sums of rows keep no reported seconds of their own.
      for (std::size_t i = 0; i < amounts.size(); ++i)
        weightingExpectSame(amounts[i], fine.at(key)[i], fmt::format("{} column {}", key, i));
    }
  }
  // Both days have sums of hours, and the app seen only while shown covers
  // half the time of the one seen throughout.
  EXPECT_EQ(integer("SELECT COUNT(DISTINCT day) FROM app_day"), 2);
  const double shownSeconds = real("SELECT SUM(seconds) FROM hour WHERE app = " + key("shown"));
  const double steadySeconds = real("SELECT SUM(seconds) FROM hour WHERE app = " + key("steady"));
  EXPECT_NEAR(shownSeconds / steadySeconds, 0.5, 0.05);
  // The GPU came and went within quarters and hours: they keep the seconds
  // that reported it, and its average over those.
  EXPECT_GT(integer("SELECT COUNT(*) FROM hour WHERE gpuSeconds IS NOT NULL"), 0);
  EXPECT_GT(integer("SELECT COUNT(*) FROM hour_machine WHERE batteryTempChargingSeconds IS NOT NULL"), 0);
  // The closed hours hold the CPU the snapshots had, each by its seconds;
  // the quarters would not have under a plain mean of their minutes.
  SQLite::Statement hours(raw(), "SELECT t, cpuAvg * seconds FROM hour WHERE app = 0 ORDER BY t");
  int closed = 0;
  while (hours.executeStep()) {
    weightingExpectSame(hours.getColumn(1).getDouble(), truthByHour.at(hours.getColumn(0).getInt64()),
                        fmt::format("hour {}", hours.getColumn(0).getInt64()));
    ++closed;
  }
  EXPECT_EQ(closed, 4);
  // Rolled up as a plain mean of the minutes' averages with the sum of their
  // samples, a quarter held other amounts than its minutes.
  EXPECT_GT(real("SELECT MAX(ABS(q.plain - q.amount) / q.amount) FROM (SELECT AVG(cpuAvg) * SUM(samples) AS plain, "
                 "SUM(cpuAvg * samples) AS amount FROM minute WHERE app = 0 GROUP BY t / 900) AS q"),
            0.01);
}

// A day with the window shown for an hour (1 s ticks) and hidden for the
// next (10 s ticks): each hour weighs the same in every reader, as it did
// on the clock, not the shown hour ten times the hidden one.
TEST_F(HistoryStoreTest, ADayOfAShownHourAndAHiddenHourReadsAsItsTruth) {
  const auto writer = testApp("writer", "Writer");
  const double eleven = testNoon - 3'600;
  setNow(eleven - 1);
  auto& history = openStore();
  auto tick = [&](double at, double interval, double cpu, std::optional<double> rate) {
    setNow(at);
    std::vector<core::AppAggregate> apps;
    if (rate) {
      auto aggregate = testAggregate(writer, cpu / 2);
      aggregate.diskWriteBPS = *rate;
      apps.push_back(aggregate);
    }
    ASSERT_TRUE(history.record(testSnapshot(at, cpu, apps, interval)));
  };
  tick(eleven - 1, 0, 10, 10);                                             // the first tick: no time
  for (int k = 0; k < 3'600; ++k) tick(eleven + k, 1, 50, 1'000);          // shown
  for (int k = 0; k < 360; ++k) tick(testNoon + 9 + 10 * k, 10, 20, 500);  // hidden
  tick(testNoon + 3'609, 10, 0, std::nullopt);                             // the next hour begins: both hours roll up

  const double busy = 50.0 * 3'600 + 20.0 * 3'600;
  const double written = 1'000.0 * 3'600 + 500.0 * 3'600;
  const auto day = unixDate(testNoon - 12 * 3'600);
  const auto now = unixDate(testNoon + 3'600);
  EXPECT_DOUBLE_EQ(*history.total({Metric::cpu}, day, now), busy);
  const auto totals = history.appTotals({Metric::diskWrite}, day, now, 5);
  ASSERT_TRUE(totals && totals->size() == 1u);
  EXPECT_DOUBLE_EQ(totals->front().value, written);
  // Averages over the two hours: 750 B/s, not (1,000 × 3,600 + 500 × 360) / 3,960.
  for (const auto range : {HistoryRange::h24, HistoryRange::d7, HistoryRange::y1}) {
    SCOPED_TRACE(core::toString(range));
    const auto top = history.topApps(Metric::diskWrite, range, 5);
    ASSERT_TRUE(top && top->size() == 1u);
    EXPECT_DOUBLE_EQ(top->front().value, written / 7'200);
  }
  const auto top = history.topApps(Metric::cpu, day, now, 5);
  ASSERT_TRUE(top && top->size() == 1u);
  EXPECT_DOUBLE_EQ(top->front().value, busy / 2 / 7'200);
  const auto days = history.dailyValues(Metric::cpu, 1);
  ASSERT_TRUE(days && days->size() == 1u);
  EXPECT_DOUBLE_EQ(days->front().average, 35);
  EXPECT_EQ(days->front().maximum, 50);
  // The first tick's hour covers no time.
  const auto hours = history.hourSamples(day, now);
  ASSERT_TRUE(hours && hours->size() == 3u);
  EXPECT_EQ(hours->at(0).coveredMinutes, 0);
  EXPECT_DOUBLE_EQ(hours->at(1).coveredMinutes, 60);
  EXPECT_DOUBLE_EQ(hours->at(2).coveredMinutes, 60);
  const auto rows = history.tierRows(Tier::hour, Metric::diskWrite, "writer", day, now);
  ASSERT_TRUE(rows && rows->size() == 3u);
  EXPECT_EQ(rows->at(0).amount(), 0);
  EXPECT_DOUBLE_EQ(rows->at(1).amount(), 1'000.0 * 3'600);
  EXPECT_DOUBLE_EQ(rows->at(2).amount(), 500.0 * 3'600);
  EXPECT_EQ(rows->at(1).samples, 3'600);
  EXPECT_EQ(rows->at(2).samples, 360);
}

// Rows of the layout before covered seconds, with the seconds the
// migration gives them: a minute with a snapshot its whole 60 s, a quarter
// or hour its covered minutes × 60, an app its share of its
// bucket's machine seconds by snapshots. Every row is kept, the sums of
// rows are made again by seconds, and a reader of the old file unmigrated
// answers the same seconds.
TEST_F(HistoryStoreTest, RowsWrittenBeforeCoveredSecondsGetTheirEstimatedSeconds) {
  ASSERT_TRUE(migrateFile(file(), migrationNames().size() - 1, 0));
  insertApp("a", "Alpha");
  insertApp("b", "Beta");
  const long long t = static_cast<long long>(testNoon) - 2 * 3'600;
  struct Row {
    const char* table;
    long long at;
    const char* app;
    long long samples;
    std::optional<long long> minutes;
    double seconds;  // as migrated
  };
  const std::vector<Row> rows{
      {"minute", t, "*", 60, std::nullopt, 60},            // shown: 1 s ticks
      {"minute", t, "a", 30, std::nullopt, 30},            // in half of them
      {"minute", t + 60, "*", 6, std::nullopt, 60},        // hidden: 10 s ticks
      {"minute", t + 60, "a", 3, std::nullopt, 30},        //
      {"minute", t + 120, "*", 2, std::nullopt, 60},       // two ticks: 20 s ones, or the last before a sleep
      {"minute", t + 120, "a", 1, std::nullopt, 30},       //
      {"minute", t + 120, "b", 4, std::nullopt, 60},       // more snapshots than the machine: at most its seconds
      {"minute", t + 180, "b", 1, std::nullopt, 60},       // no machine row: its own snapshots
      {"minute", t + 1'800, "*", 60, std::nullopt, 60},    // a later block: the earlier one is summed
      {"quarter", t, "*", 68, 15, 900},                    //
      {"quarter", t, "a", 34, 15, 450},                    //
      {"quarter", t + 900, "*", 20, 5, 300},               //
      {"quarter", t + 900, "b", 5, 5, 75},                 //
      {"quarter", t + 1'800, "*", 45, std::nullopt, 900},  // before covered minutes: a whole quarter
      {"hour", t, "*", 133, 35, 2'100},                    //
      {"hour", t, "a", 34, 15, 2'100.0 * 34 / 133},        //
      {"hour", t + 3'600, "*", 360, std::nullopt, 3'600},
  };
  for (const auto& row : rows)
    insertTier(row.table, row.at, row.app, row.samples, {{"cpuAvg", 10.0 * row.samples}}, row.minutes);
  raw_.reset();
  std::filesystem::copy_file(file(), folder_ / "before.sqlite");

  openStore();
  for (std::string table : {"minute", "quarter", "hour"})
    EXPECT_EQ(integer("SELECT COUNT(*) FROM " + table),
              std::count_if(rows.begin(), rows.end(), [&](const Row& r) { return r.table == table; }))
        << table;
  auto reader = SQLiteHistoryStore::readOnly(folder_ / "before.sqlite", core::LocalCalendar("UTC"));
  ASSERT_TRUE(reader);
  for (const auto& row : rows) {
    SCOPED_TRACE(fmt::format("{} {} {}", row.table, row.at - t, row.app));
    EXPECT_DOUBLE_EQ(
        real(fmt::format("SELECT seconds FROM {} WHERE t = {} AND app = {}", row.table, row.at, key(row.app))),
        row.seconds);
    if (std::string_view(row.app) == "*") {
      EXPECT_DOUBLE_EQ(real(fmt::format("SELECT seconds FROM {}_machine WHERE t = {}", row.table, row.at)),
                       row.seconds);
    }
    // The averages are kept as they were.
    EXPECT_EQ(real(fmt::format("SELECT cpuAvg FROM {} WHERE t = {} AND app = {}", row.table, row.at, key(row.app))),
              10.0 * row.samples);
    const Tier tier = std::string_view(row.table) == "minute"    ? Tier::minute
                      : std::string_view(row.table) == "quarter" ? Tier::quarter
                                                                 : Tier::hour;
    const auto old = (*reader)->tierRows(tier, Metric::cpu, row.app, unixDate(static_cast<double>(row.at)),
                                         unixDate(static_cast<double>(row.at + 1)));
    ASSERT_TRUE(old && old->size() == 1u) << (old ? "" : old.error().message);
    EXPECT_DOUBLE_EQ(old->front().seconds, row.seconds);
  }
  // Every metric covered its row's seconds.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute WHERE gpuSeconds IS NOT NULL OR netInSeconds IS NOT NULL"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM hour_machine WHERE cpuTemperatureSeconds IS NOT NULL"), 0);
  // The sums of rows hold the rows' amounts by their seconds.
  EXPECT_DOUBLE_EQ(real("SELECT cpuSum FROM app_day WHERE app = " + key("a")), 340.0 * 2'100.0 * 34 / 133);
  EXPECT_DOUBLE_EQ(real("SELECT seconds FROM app_day WHERE app = 0"), 2'100 + 3'600);
  EXPECT_DOUBLE_EQ(real("SELECT cpuSum FROM quarter_day WHERE app = 0"), 680.0 * 900 + 200.0 * 300 + 450.0 * 900);
  EXPECT_DOUBLE_EQ(real("SELECT SUM(cpuSum) FROM minute_block_sum WHERE app = " + key("a")),
                   300.0 * 30 + 30.0 * 30 + 10.0 * 30);
}

// A file of the older layout recorded at 20 s ticks (three snapshots a
// minute), upgraded: every range reads the hour it holds whole, from the
// minutes (12 and 24 hours) as from the quarters (a week) and the hours (90
// days), as the file's own version read it. An app in one snapshot of three
// had a third of each minute, in every tier alike.
TEST_F(HistoryStoreTest, AnOldHistoryOfSlowTicksKeepsItsTotalsThroughTheUpgrade) {
  {
    SQLite::Database old(file().string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    old.exec(folder_.read(ombrelith::testing::fixtures / "history-20s-ticks.sql"));
  }
  ASSERT_EQ(integer("SELECT COUNT(*) FROM schema_migrations"), static_cast<long long>(migrationNames().size()) - 1);
  raw_.reset();
  setNow(testNoon);
  auto& history = openStore();

  // Each app's rows of every tier cover the same time: the hour, or a third of it.
  for (const auto& [app, seconds] : {std::pair{"*", 3'600.0}, {"writer", 3'600.0}, {"brief", 1'200.0}})
    for (std::string table : {"minute", "quarter", "hour"})
      EXPECT_DOUBLE_EQ(real(fmt::format("SELECT SUM(seconds) FROM {} WHERE app = {}", table, key(app))), seconds)
          << table << " " << app;
  for (auto range : {HistoryRange::h12, HistoryRange::h24, HistoryRange::d7, HistoryRange::d90}) {
    SCOPED_TRACE(core::toString(range));
    // The machine's amount, as the older version read it: every minute whole.
    const auto written = history.total(Metric::diskWrite, range);
    ASSERT_TRUE(written) << written.error().message;
    weightingExpectSame(*written, 2'000.0 * 3'600, "machine");
    // The apps' rates over that time.
    const auto top = history.topApps(Metric::diskWrite, range, 10);
    ASSERT_TRUE(top) << top.error().message;
    for (const auto& [app, rate] : {std::pair{"writer", 1'000.0}, {"brief", 3'000.0 / 3}}) {
      const auto found = std::find_if(top->begin(), top->end(), [&](const auto& a) { return a.app.id == app; });
      ASSERT_NE(found, top->end()) << app;
      weightingExpectSame(found->value, rate, app);
    }
  }
}

}  // namespace history_weighting_tests
}  // namespace ombrelith::history

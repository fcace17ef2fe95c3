#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "HistoryTestSupport.h"

namespace ombrelith::history {
namespace history_queries_tests {

using core::HistoryRange;
using core::Metric;
using testing::HistoryStoreTest;
using testing::testNoon;
using testing::unixDate;

constexpr long long queriesNow = static_cast<long long>(testNoon);

// The seconds that reported the metric of an Avg column in a row under an
// alias: its own where it keeps them, else the row's.
std::string queriesWeight(std::string_view alias, std::string_view column) {
  const auto stem = column.substr(0, column.size() - 3);
  for (std::string_view required : {"cpu", "memory", "diskRead", "diskWrite"})
    if (stem == required) return fmt::format("{}.seconds", alias);
  return fmt::format("COALESCE({0}.{1}Seconds, {0}.seconds)", alias, stem);
}

class HistoryQueriesTest : public HistoryStoreTest {
 protected:
  void SetUp() override {
    HistoryStoreTest::SetUp();
    openStore();
  }
};

TEST_F(HistoryQueriesTest, EachRangeReadsItsOwnTier) {
  // One whole-machine row per tier, an hour back, each with its own CPU.
  insertTier("minute", queriesNow - 3600, "*", 1, {{"cpuAvg", 1}, {"cpuMax", 1}});
  insertTier("quarter", queriesNow - 3600, "*", 1, {{"cpuAvg", 2}, {"cpuMax", 2}}, 15);
  insertTier("hour", queriesNow - 3600, "*", 1, {{"cpuAvg", 3}}, 30);
  const std::vector<std::pair<HistoryRange, double>> expected{{HistoryRange::h12, 1}, {HistoryRange::h24, 1},
                                                              {HistoryRange::d7, 2},  {HistoryRange::d30, 2},
                                                              {HistoryRange::d90, 3}, {HistoryRange::y1, 3}};
  for (const auto& [range, cpu] : expected) {
    SCOPED_TRACE(core::toString(range));
    const auto points = store().series(Metric::cpu, std::nullopt, range);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 1u);
    EXPECT_EQ(points->front().average, cpu);
    EXPECT_EQ(points->front().maximum, cpu);  // the hour row's NULL maximum reads as its average
  }
  // Totals weigh each row by the seconds it covers: 60 s a minute, the
  // covered minutes of a quarter or hour.
  EXPECT_EQ(*store().total(Metric::cpu, HistoryRange::h24), 60);
  EXPECT_EQ(*store().total(Metric::cpu, HistoryRange::d7), 2 * 900);
  EXPECT_EQ(*store().total(Metric::cpu, HistoryRange::y1), 3 * 1800);
  EXPECT_EQ(*store().total(Metric::gpu, HistoryRange::y1), 0);
  EXPECT_TRUE(store().series(Metric::cpu, "nobody", HistoryRange::h24)->empty());
}

TEST_F(HistoryQueriesTest, TopAppsAverageOverTheWholeMachinesSamplesWithTiesById) {
  insertApp("b", "Beta");
  insertApp("a", "Alpha", "weird");
  insertApp("c", "Gamma");
  insertTier("minute", queriesNow - 120, "*", 4, {{"cpuAvg", 50}});
  insertTier("minute", queriesNow - 60, "*", 4, {{"cpuAvg", 50}});
  insertTier("minute", queriesNow - 120, "b", 4, {{"cpuAvg", 10}});
  insertTier("minute", queriesNow - 60, "a", 4, {{"cpuAvg", 20}});
  insertTier("minute", queriesNow - 60, "c", 2, {{"gpuAvg", 1}});
  insertTier("minute", queriesNow - 60, "ghost", 4, {{"cpuAvg", 90}});  // no app row: left out

  const auto top = store().topApps(Metric::cpu, HistoryRange::h24, 2);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->size(), 2u);
  EXPECT_EQ(top->at(0).app.id, "a");  // 20 × 4 / 8 = 10, equal to b's: a's id sorts first
  EXPECT_EQ(top->at(0).value, 10);
  EXPECT_EQ(top->at(0).app.kind, core::AppIdentity::Kind::other);
  EXPECT_EQ(top->at(1).app.id, "b");
  EXPECT_TRUE(store().topApps(Metric::cpu, HistoryRange::h24, 0)->empty());

  // Without whole-machine rows in the window no time was recorded to
  // average over: the apps rank at 0.
  exec("DELETE FROM minute WHERE app = 0");
  EXPECT_EQ(store().topApps(Metric::cpu, HistoryRange::h24, 5)->front().value, 0);
}

TEST_F(HistoryQueriesTest, ThePeriodBeforeARangeReadsTheTierItsStartStillHas) {
  insertApp("a", "Alpha");
  // Each app row with the whole machine's row of its bucket, as the
  // recorder writes them: those show how far a tier is filled.
  auto insertBoth = [&](const char* tier, long long t, double cpu, std::optional<long long> minutes) {
    insertTier(tier, t, "*", 1, {}, minutes);
    insertTier(tier, t, "a", 1, {{"cpuAvg", cpu}}, minutes);
  };
  // 7 days: the week before, in quarters.
  insertBoth("quarter", queriesNow - 10 * 86'400, 7, 15);
  insertBoth("hour", queriesNow - 10 * 86'400 - 3600, 99, 60);
  // 30 days: the month before, in hours.
  insertBoth("hour", queriesNow - 40 * 86'400, 30, 60);
  // 24 hours: the day before, still minutes.
  insertBoth("minute", queriesNow - 47 * 3600, 24, std::nullopt);

  EXPECT_EQ(store().topAppsBefore(Metric::cpu, HistoryRange::d7, 5)->front().value, 7);
  EXPECT_EQ(store().topAppsBefore(Metric::cpu, HistoryRange::d30, 5)->front().value, 30);
  EXPECT_EQ(store().topAppsBefore(Metric::cpu, HistoryRange::h24, 5)->front().value, 24);
  EXPECT_TRUE(store().topAppsBefore(Metric::cpu, HistoryRange::y1, 5)->empty());  // beyond the retention
  store().setRetentionDays(30);
  EXPECT_TRUE(store().topAppsBefore(Metric::cpu, HistoryRange::d30, 5)->empty());
  EXPECT_TRUE(store().topAppsBefore(Metric::cpu, HistoryRange::d7, 0)->empty());
}

TEST_F(HistoryQueriesTest, SpansChooseMinutesOnlyWhenShortAndRecent) {
  const std::int64_t now = queriesNow;
  EXPECT_EQ(store().tier(now - 172'800, now - 172'800 + 10'800), Tier::minute);
  EXPECT_EQ(store().tier(now - 172'801, now - 172'801 + 10'800), Tier::quarter);
  EXPECT_EQ(store().tier(now - 3600, now + 10'000), Tier::quarter);
  EXPECT_EQ(store().coarseTier(now - 29 * 86'400), Tier::quarter);
  EXPECT_EQ(store().coarseTier(now - 31 * 86'400), Tier::hour);
  store().setRetentionDays(7);
  EXPECT_EQ(store().coarseTier(now - 8 * 86'400), Tier::hour);
}

TEST_F(HistoryQueriesTest, DailyValuesWeighHoursByCoveredMinutesPerLocalDay) {
  const long long today = 1'772'409'600;                                        // 2026-03-02 00:00 UTC
  insertTier("hour", today + 3600, "*", 1, {{"cpuAvg", 10}, {"cpuMax", 15}});   // NULL minutes: 60
  insertTier("hour", today + 7200, "*", 1, {{"cpuAvg", 40}}, 20);               // NULL maximum: its average
  insertTier("hour", today - 3600, "*", 1, {{"cpuAvg", 5}, {"cpuMax", 6}}, 0);  // 0 minutes count as 1
  insertTier("hour", today - 7200, "*", 1, {{"gpuAvg", 5}}, 60);                // no CPU figure
  insertTier("hour", today - 5 * 86'400, "*", 1, {{"cpuAvg", 99}}, 60);         // before the window
  const auto days = store().dailyValues(Metric::cpu, 2);
  ASSERT_TRUE(days);
  ASSERT_EQ(days->size(), 2u);
  EXPECT_EQ(days->at(0), (core::DayValue{unixDate(today - 86'400), 5, 6}));
  EXPECT_EQ(days->at(1), (core::DayValue{unixDate(today), (10 * 60 + 40 * 20) / 80.0, 40}));
  EXPECT_EQ(store().dailyValues(Metric::cpu, 0)->size(), 2u);  // the last 24 hours reach into yesterday

  // What is not rolled up into hours yet (a quarter, then a minute after it)
  // is on the calendar too, weighed the same way: the running hour is there.
  insertTier("quarter", today + 3 * 3600, "*", 1, {{"cpuAvg", 70}, {"cpuMax", 80}}, 15);
  insertTier("minute", today + 3 * 3600 + 900, "*", 1, {{"cpuAvg", 100}, {"cpuMax", 100}}, std::nullopt, 60);
  const auto running = store().dailyValues(Metric::cpu, 2);
  ASSERT_TRUE(running);
  ASSERT_EQ(running->size(), 2u);
  EXPECT_EQ(running->at(1), (core::DayValue{unixDate(today), (10 * 60 + 40 * 20 + 70 * 15 + 100 * 1) / 96.0, 100}));
}

// Each app hour counts by the machine's samples and covered minutes of that
// hour; an hour the machine has no row for, and an app without a name, count
// nothing; equal amounts rank by id, and the limit cuts the list.
TEST_F(HistoryQueriesTest, AppAmountsRankOverSeveralHours) {
  for (const auto* app : {"c", "b", "a"}) insertApp(app, app);
  const long long t = queriesNow - 40 * 86'400;  // read from the hour tier
  insertTier("hour", t, "*", 10, {{"netInAvg", 1}}, 60);
  insertTier("hour", t + 3'600, "*", 20, {{"netInAvg", 1}}, 30);
  insertTier("hour", t, "a", 5, {{"netInAvg", 10}});              // 10 × 5 / 10 × 3,600
  insertTier("hour", t + 3'600, "a", 10, {{"netInAvg", 4}});      // 4 × 10 / 20 × 1,800
  insertTier("hour", t, "c", 5, {{"netInAvg", 12}});              // as much as a
  insertTier("hour", t + 3'600, "b", 2, {{"netOutAvg", 100}});    // 100 × 2 / 20 × 1,800
  insertTier("hour", t + 7'200, "b", 60, {{"netInAvg", 1'000}});  // no machine row
  insertTier("hour", t, "nameless", 10, {{"netInAvg", 1'000}});
  const auto from = unixDate(t);
  const auto to = unixDate(t + 3 * 3'600);
  const auto all = store().appTotals({Metric::netIn, Metric::netOut}, from, to, 5);
  ASSERT_TRUE(all);
  std::vector<std::pair<std::string, double>> ranked;
  for (const auto& total : *all) ranked.emplace_back(total.id(), total.value);
  EXPECT_EQ(ranked, (std::vector<std::pair<std::string, double>>{{"a", 21'600}, {"c", 21'600}, {"b", 18'000}}));
  EXPECT_EQ(store().appTotals({Metric::netIn, Metric::netOut}, from, to, 2)->size(), 2u);
}

TEST_F(HistoryQueriesTest, AmountsBetweenDatesAndTheFirstRecordedTime) {
  insertApp("a", "Alpha");
  insertApp("b", "Beta");
  const long long t = queriesNow - 40 * 86'400;  // read from the hour tier
  insertTier("hour", t, "*", 10, {{"netInAvg", 100}, {"netOutAvg", 50}}, 30);
  insertTier("hour", t, "a", 5, {{"netInAvg", 10}});
  insertTier("hour", t, "b", 10, {{"netOutAvg", 0}});
  const auto from = unixDate(t - 10);
  const auto to = unixDate(t + 10);

  const auto apps = store().appTotals({Metric::netIn, Metric::netOut}, from, to, 5);
  ASSERT_TRUE(apps);
  ASSERT_EQ(apps->size(), 1u);  // nothing moved for b
  EXPECT_EQ(apps->front().value, 10 * 0.5 * 1800);
  EXPECT_EQ(*store().total({Metric::netIn, Metric::netOut}, from, to), 150 * 1800);
  EXPECT_EQ(store().topApps(Metric::netIn, from, to, 5)->front().value, 5);
  EXPECT_EQ(store().series(Metric::netIn, std::string("a"), from, to)->size(), 1u);

  // No metrics: nothing to add up, and no failure.
  EXPECT_TRUE(store().appTotals({}, from, to, 5)->empty());
  EXPECT_EQ(*store().total({}, from, to), 0);
  EXPECT_TRUE(store().appTotals({Metric::netIn}, from, to, -1)->empty());

  EXPECT_EQ(*store().firstRecorded(), unixDate(t));
  insertTier("quarter", t - 900, "*", 1, {}, 15);
  EXPECT_EQ(*store().firstRecorded(), unixDate(t - 900));
  exec("DELETE FROM hour; DELETE FROM quarter");
  EXPECT_FALSE(*store().firstRecorded());
}

// Totals over windows of different lengths, over a history written as the
// recorder writes it: one snapshot at a time, the clock moving on, so the
// minutes roll up into quarters and hours as they close and retention
// thins the older tiers. Forty days of a snapshot every six hours, two of
// one every half hour, then the last six hours of one a minute with a burst of writing in the last
// forty minutes (still in minutes and quarters, not yet in an hour). One
// app writes a quarter of it all: its amounts add up the same way.
TEST_F(HistoryStoreTest, TotalsOfEveryWindowAddUpTheSameRecordedMinutes) {
  const double now = testNoon + 50 * 60;  // ten minutes before an hour closes
  struct Minute {
    double at;
    double writeRate;
    double inRate;
  };
  std::vector<Minute> written;
  for (double t = now - 40 * 86'400; t < now - 2 * 86'400; t += 6 * 3'600) written.push_back({t, 1'000, 10});
  for (double t = now - 2 * 86'400; t < now - 6 * 3'600; t += 1'800) written.push_back({t, 3'000, 30});
  for (double t = now - 6 * 3'600; t < now; t += 60)
    written.push_back({t, t >= now - 2'400 ? 1'000'000.0 : 2'000.0, 20});
  setNow(written.front().at);
  auto& history = openStore(365);
  for (const auto& minute : written) {
    setNow(minute.at);
    auto snapshot = testing::testSnapshot(minute.at, 10, {}, 60);  // it stands for its whole minute
    snapshot.system.disk.writeBPS = minute.writeRate;
    snapshot.system.network.inBPS = minute.inRate;
    auto writer = testing::testAggregate(testing::testApp("writer"), 1);
    writer.diskWriteBPS = minute.writeRate / 4;
    snapshot.apps.push_back(writer);
    ASSERT_TRUE(history.record(snapshot));
  }
  // The minute of `now` begins: every earlier minute is written.
  setNow(now);
  ASSERT_TRUE(history.record(testing::testSnapshot(now, 10)));
  // Minutes older than two days went; quarters and hours hold them.
  ASSERT_EQ(integer("SELECT COUNT(*) FROM minute WHERE app = 0 AND t < " +
                    std::to_string(static_cast<long long>(now - 3 * 86'400))),
            0);

  // What the minutes themselves add up to over [from, now).
  auto recorded = [&](double from, bool data) {
    double sum = 0;
    for (const auto& minute : written)
      if (minute.at >= from) sum += 60 * (data ? minute.inRate : minute.writeRate);
    return sum;
  };
  struct Window {
    const char* name;
    double from;
  };
  // Windows that begin on the hour, so no bucket of any tier straddles
  // their start (a bucket counts with the window its start lies in).
  const Window windows[] = {{"two hours", testNoon - 7'200},   {"today", testNoon - 12 * 3'600},
                            {"day", testNoon - 86'400},        {"week", testNoon - 7 * 86'400},
                            {"month", testNoon - 30 * 86'400}, {"year", testNoon - 365 * 86'400}};
  double shorter = 0;
  for (const auto& window : windows) {
    SCOPED_TRACE(window.name);
    const auto writes = history.total({Metric::diskWrite}, unixDate(window.from), unixDate(now));
    const auto data = history.total({Metric::netIn, Metric::netOut}, unixDate(window.from), unixDate(now));
    ASSERT_TRUE(writes && data);
    EXPECT_DOUBLE_EQ(*writes, recorded(window.from, false));
    EXPECT_DOUBLE_EQ(*data, recorded(window.from, true));
    EXPECT_GE(*writes, shorter);
    shorter = *writes;
    const auto apps = history.appTotals({Metric::diskWrite}, unixDate(window.from), unixDate(now), 5);
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 1u);
    EXPECT_DOUBLE_EQ(apps->front().value, recorded(window.from, false) / 4);
  }
}

// Top apps and range totals over the same kind of written history: a steady
// writer in every minute and a burst of writing in the last forty minutes,
// which only the minutes and some quarters hold yet. Each window ranks the
// burst first, by the share of the writing it recorded there.
TEST_F(HistoryStoreTest, ABurstInTheLastHourCountsInTheTopAppsOfEveryWindow) {
  const double now = testNoon + 50 * 60;  // ten minutes before an hour closes
  struct Minute {
    double at;
    double burst;  // the burst's write rate; the steady writer's is 1,000
  };
  std::vector<Minute> written;
  // The older snapshots fall at ten and forty past: none between a window's
  // start (ten to the hour) and the end of the bucket it lies in.
  for (double t = now - 40 * 86'400 + 1'200; t < now - 2 * 86'400; t += 6 * 3'600) written.push_back({t, 0});
  for (double t = now - 2 * 86'400 + 1'200; t < now - 6 * 3'600; t += 1'800) written.push_back({t, 0});
  for (double t = now - 6 * 3'600; t < now; t += 60) written.push_back({t, t >= now - 2'400 ? 1'000'000.0 : 0.0});
  setNow(written.front().at);
  auto& history = openStore(365);
  for (const auto& minute : written) {
    setNow(minute.at);
    auto snapshot = testing::testSnapshot(minute.at, 10, {}, 60);  // it stands for its whole minute
    snapshot.system.disk.writeBPS = 1'000 + minute.burst;
    auto steady = testing::testAggregate(testing::testApp("steady"), 1);
    steady.diskWriteBPS = 1'000;
    snapshot.apps.push_back(steady);
    if (minute.burst > 0) {
      auto burst = testing::testAggregate(testing::testApp("burst"), 1);
      burst.diskWriteBPS = minute.burst;
      snapshot.apps.push_back(burst);
    }
    ASSERT_TRUE(history.record(snapshot));
  }
  setNow(now);
  ASSERT_TRUE(history.record(testing::testSnapshot(now, 10)));

  // Each record is one sample of a whole minute, so the two apps' averages
  // stand as the sums of their rates over the minutes from `from` on.
  auto expectBurstFirst = [&](const std::vector<core::AppTotal>& top, double from) {
    double burst = 0;
    double steady = 0;
    for (const auto& minute : written)
      if (minute.at >= from) {
        burst += minute.burst;
        steady += 1'000;
      }
    EXPECT_EQ(top.size(), 2u);
    if (top.size() == 2) {
      EXPECT_EQ(top[0].app.id, "burst");
      EXPECT_EQ(top[1].app.id, "steady");
      EXPECT_NEAR(top[0].value / top[1].value, burst / steady, 1e-9 * burst / steady);
    }
    return 60 * (burst + steady);
  };
  for (const auto range : {HistoryRange::h24, HistoryRange::d7, HistoryRange::d30, HistoryRange::y1}) {
    SCOPED_TRACE(core::toString(range));
    const double from = now - std::chrono::duration<double>(core::duration(range)).count();
    const auto top = history.topApps(Metric::diskWrite, range, 5);
    ASSERT_TRUE(top);
    const double recorded = expectBurstFirst(*top, from);
    const auto total = history.total(Metric::diskWrite, range);
    ASSERT_TRUE(total);
    EXPECT_NEAR(*total, recorded, 1e-9 * recorded);
  }
  // Between dates, over windows that begin on the hour.
  for (const double from : {testNoon - 86'400, testNoon - 7 * 86'400, testNoon - 30 * 86'400, testNoon - 365 * 86'400}) {
    SCOPED_TRACE(from);
    const auto top = history.topApps(Metric::diskWrite, unixDate(from), unixDate(now), 5);
    ASSERT_TRUE(top);
    expectBurstFirst(*top, from);
  }
}

TEST_F(HistoryQueriesTest, BatteryUseSharesEnergyOnBatteryAndCountsOnlyFallsAsDrain) {
  insertApp("a", "Alpha");
  insertApp("b", "Beta");
  const long long t = queriesNow - 7200;
  insertTier("quarter", t, "*", 30, {{"onBatteryAvg", 1}, {"batteryLevelAvg", 80}}, 15);
  insertTier("quarter", t + 900, "*", 30, {{"onBatteryAvg", 1}, {"batteryLevelAvg", 78}}, 15);
  insertTier("quarter", t, "a", 30, {{"energyImpactAvg", 10}});
  insertTier("quarter", t + 900, "a", 30, {{"energyImpactAvg", 10}});
  insertTier("quarter", t, "b", 15, {{"energyImpactAvg", 5}});
  const auto use = store().batteryUse(unixDate(t), unixDate(t + 1800), 5);
  ASSERT_TRUE(use);
  ASSERT_EQ(use->apps.size(), 2u);
  EXPECT_EQ(use->apps[0].app.id, "a");
  EXPECT_DOUBLE_EQ(use->apps[0].value, 8.0 / 9.0);
  EXPECT_DOUBLE_EQ(use->apps[1].value, 1.0 / 9.0);
  EXPECT_EQ(use->onBatterySeconds, 1800);
  EXPECT_EQ(use->drainedPercent, 2);
  const auto none = store().batteryUse(unixDate(t), unixDate(t + 1800), 0);
  EXPECT_TRUE(none->apps.empty());
  EXPECT_EQ(none->onBatterySeconds, 1800);

  // Levels 80 on power, then 78, 79 and 75 on battery: 2 + 4; a half share adds no drain.
  exec("DELETE FROM quarter; DELETE FROM quarter_machine");
  const std::vector<std::pair<double, double>> readings{{0, 80}, {1, 78}, {1, 79}, {1, 75}, {0.5, 70}};
  for (std::size_t i = 0; i < readings.size(); ++i)
    insertTier("quarter", t + static_cast<long long>(i) * 900, "*", 1,
               {{"onBatteryAvg", readings[i].first}, {"batteryLevelAvg", readings[i].second}});
  insertTier("quarter", t + 5 * 900, "*", 1, {{"onBatteryAvg", 1}});  // no level: seconds only
  const auto walk = store().batteryUse(unixDate(t), unixDate(t + 6 * 900), 5);
  EXPECT_EQ(walk->drainedPercent, 6);
  EXPECT_EQ(walk->onBatterySeconds, (3 + 0.5 + 1) * 900);
}

TEST_F(HistoryQueriesTest, BatteryUseHoldsTheMinutesNotYetRolledUp) {
  insertApp("a", "Alpha");
  insertApp("b", "Beta");
  // A closed quarter on battery, then five minutes on battery that only the
  // minute tier holds yet, with an app seen only in them. Each row weighs
  // the seconds it covers: a's quarter counts fifteen of its minutes.
  const long long t = queriesNow - 1800;
  insertTier("quarter", t, "*", 1, {{"onBatteryAvg", 1}, {"batteryLevelAvg", 80}}, 15);
  insertTier("quarter", t, "a", 1, {{"energyImpactAvg", 10}}, 15);
  for (long long k = 0; k < 5; ++k) {
    const long long at = t + 900 + 60 * k;
    insertTier("minute", at, "*", 1, {{"onBatteryAvg", 1}, {"batteryLevelAvg", 79.0 - static_cast<double>(k)}});
    insertTier("minute", at, "a", 1, {{"energyImpactAvg", 10}});
    insertTier("minute", at, "b", 1, {{"energyImpactAvg", 30}});
  }
  const auto use = store().batteryUse(unixDate(t), unixDate(queriesNow), 5);
  ASSERT_TRUE(use);
  ASSERT_EQ(use->apps.size(), 2u);
  EXPECT_EQ(use->apps[0].app.id, "a");
  EXPECT_DOUBLE_EQ(use->apps[0].value, (10.0 * 900 + 10.0 * 300) / (12'000 + 30.0 * 300));
  EXPECT_DOUBLE_EQ(use->apps[1].value, 30.0 * 300 / (12'000 + 30.0 * 300));
  EXPECT_EQ(use->onBatterySeconds, 900 + 5 * 60);
  EXPECT_EQ(use->drainedPercent, 5);  // 80 in the quarter, down to 75 in the minutes
}

TEST_F(HistoryQueriesTest, TheStretchOnBatteryStartsAfterTheLastTimeOnPower) {
  const auto now = unixDate(testNoon);
  EXPECT_FALSE(*store().onBatterySince(now));
  insertTier("minute", queriesNow - 600, "*", 1, {{"onBatteryAvg", 1}});
  insertTier("minute", queriesNow - 540, "*", 1, {{"onBatteryAvg", 0.2}});
  EXPECT_FALSE(*store().onBatterySince(now));  // mostly on power in the newest minute
  insertTier("minute", queriesNow - 480, "*", 1, {{"onBatteryAvg", 0.5}});
  EXPECT_EQ(*store().onBatterySince(now), unixDate(queriesNow - 480));

  // All minutes of two days on battery: the quarter on power three days ago ends the search.
  exec("DELETE FROM minute; DELETE FROM minute_machine");
  insertTier("quarter", queriesNow - 3 * 86'400, "*", 1, {{"onBatteryAvg", 0}}, 15);
  insertTier("quarter", queriesNow - 3 * 86'400 + 1800, "*", 1, {{"onBatteryAvg", 1}}, 15);
  insertTier("minute", queriesNow - 3600, "*", 1, {{"onBatteryAvg", 1}});
  EXPECT_EQ(*store().onBatterySince(now), unixDate(queriesNow - 3 * 86'400 + 1800));
}

TEST_F(HistoryQueriesTest, BatteryDaysReachBackWholeDaysFromTheClock) {
  const long long today = 1'772'409'600;
  exec(
      fmt::format("INSERT INTO battery_day (day, maxCapacity, cycles, secondsOnBattery) VALUES ({}, 90, 100, 90), "
                  "({}, NULL, NULL, 0), ({}, 80, 1, 0)",
                  today, today - 6 * 86'400, today - 7 * 86'400));
  const auto week = store().batteryDays(7);
  ASSERT_TRUE(week);
  ASSERT_EQ(week->size(), 2u);  // the day that began seven days ago started before the cutoff
  EXPECT_EQ(week->front(), (core::BatteryDay{unixDate(today - 6 * 86'400), std::nullopt, std::nullopt, 0}));
  EXPECT_EQ(week->back(), (core::BatteryDay{unixDate(today), 90, 100, 1.5}));
  EXPECT_EQ(store().batteryDays(0)->size(), 1u);
}

// Rankings over long windows add up whole days from the daily sums; they
// must match adding up every hour row, before and after the rows change.
class HistoryDailySumsTest : public HistoryStoreTest {
 protected:
  // 130 days of hours for four apps and the whole machine, written on the
  // file of the last version without daily sums; some hours are missing,
  // one app never reports the GPU and some rows report no CPU.
  void SetUp() override {
    HistoryStoreTest::SetUp();
    ASSERT_TRUE(migrateFile(file(), 25, 0));
    for (const char* id : {"a", "b", "c", "d"}) insertApp(id, id);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> figure(0, 100);
    SQLite::Transaction transaction(raw());
    SQLite::Statement insert(raw(),
                             "INSERT INTO hour (t, app, samples, minutes, cpuAvg, cpuMax, gpuAvg) VALUES (?, ?, ?, 60, "
                             "?, ?, ?)");
    for (long long t = queriesNow - 130 * 86'400; t <= queriesNow; t += 3600) {
      if (random() % 7 == 0) continue;
      for (const char* app : {"*", "a", "b", "c", "d"}) {
        insert.reset();
        insert.bind(1, static_cast<std::int64_t>(t));
        insert.bind(2, app);
        insert.bind(3, static_cast<int>(100 + random() % 1100));
        if (random() % 9 == 0) {
          insert.bind(4);
        } else {
          insert.bind(4, figure(random));
        }
        insert.bind(5, figure(random));
        if (std::string_view(app) == "c") {
          insert.bind(6);
        } else {
          insert.bind(6, figure(random));
        }
        insert.exec();
      }
    }
    transaction.commit();
    openStore();
  }

  // Every app's value over [from, to) summed from the hour rows, largest first.
  std::vector<std::pair<std::string, double>> hourRanking(std::string_view column, long long from, long long to) {
    SQLite::Statement s(raw(), fmt::format("SELECT app.app_id, SUM(h.{0} * {1}) / NULLIF((SELECT TOTAL(seconds) "
                                           "FROM hour WHERE app = 0 AND t >= ?1 AND t < ?2), 0) AS value\n"
                                           "FROM hour AS h JOIN app ON app.id = h.app AND app.name IS NOT NULL\n"
                                           "WHERE h.t >= ?1 AND h.t < ?2 AND h.app != 0 AND h.{0} IS NOT NULL\n"
                                           "GROUP BY h.app ORDER BY value DESC, app.app_id",
                                           column, queriesWeight("h", column)));
    s.bind(1, static_cast<std::int64_t>(from));
    s.bind(2, static_cast<std::int64_t>(to));
    std::vector<std::pair<std::string, double>> out;
    while (s.executeStep()) out.emplace_back(s.getColumn(0).getString(), s.getColumn(1).getDouble());
    return out;
  }

  void expectSameAsHours(const std::expected<std::vector<core::AppTotal>, core::StoreError>& top,
                         std::string_view column, long long from, long long to) {
    SCOPED_TRACE(fmt::format("[{}, {})", from - queriesNow, to - queriesNow));
    ASSERT_TRUE(top);
    const auto expected = hourRanking(column, from, to);
    ASSERT_EQ(top->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*top)[i].app.id, expected[i].first) << i;
      // The same figures added in another grouping: equal but for rounding.
      EXPECT_NEAR((*top)[i].value, expected[i].second, 1e-9 * std::abs(expected[i].second)) << i;
    }
  }

  void expectEveryWindowMatches() {
    constexpr long long day = 86'400;
    constexpr long long largest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [metric, column] : {std::pair{Metric::cpu, "cpuAvg"}, std::pair{Metric::gpu, "gpuAvg"}}) {
      SCOPED_TRACE(column);
      expectSameAsHours(store().topApps(metric, HistoryRange::d90, 10), column, queriesNow - 90 * day, largest);
      expectSameAsHours(store().topApps(metric, HistoryRange::y1, 10), column, queriesNow - 365 * day, largest);
      if (store().retentionDays() > 180)  // else the period before is past retention: no ranking
        expectSameAsHours(store().topAppsBefore(metric, HistoryRange::d90, 10), column, queriesNow - 180 * day,
                          queriesNow - 90 * day);
      // Odd bounds, whole days only, and less than one day.
      const std::vector<std::pair<long long, long long>> windows{
          {queriesNow - 100 * day + 1234, queriesNow - 3 * day - 77},
          {queriesNow - 43 * day - 43'200, queriesNow - 41 * day - 43'200},
          {queriesNow - 40 * day + 3600, queriesNow - 40 * day + 72'000},
          {queriesNow - 200 * day, queriesNow - 31 * day}};
      for (const auto& [from, to] : windows)
        expectSameAsHours(store().topApps(metric, unixDate(from), unixDate(to), 10), column, from, to);
    }
    // The daily sums hold the samples of exactly the days the hours have,
    // and their seconds.
    EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT app, day, samples FROM app_day EXCEPT SELECT app, t - t % 86400, "
                      "SUM(samples) FROM hour GROUP BY app, t - t % 86400)"),
              0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT app, t - t % 86400, SUM(samples) FROM hour GROUP BY app, t - t % "
                      "86400 EXCEPT SELECT app, day, samples FROM app_day)"),
              0);
    EXPECT_LT(real("SELECT MAX(ABS(d.seconds - h.s)) FROM app_day AS d JOIN (SELECT app, t - t % 86400 AS day, "
                   "SUM(seconds) AS s FROM hour GROUP BY app, day) AS h USING (app, day)"),
              1e-6);
  }
};

TEST_F(HistoryDailySumsTest, RankingsFromDailySumsEqualThoseFromEveryHour) {
  // Filled from the rows already there when the file is migrated.
  expectEveryWindowMatches();

  // Rows added, changed and removed by any writer keep the sums equal.
  exec(fmt::format(
      "INSERT INTO hour (t, app, samples, seconds, cpuAvg) VALUES ({}, {}, 3000, 3000, 99), ({}, 0, 50, 500, 1)",
      queriesNow - 60 * 86'400 + 1800, key("a"), queriesNow - 50 * 86'400 + 1800));
  exec(
      fmt::format("UPDATE hour SET cpuAvg = cpuAvg / 2, samples = samples + 7, seconds = seconds / 3 WHERE app = "
                  "(SELECT id FROM app WHERE app_id = 'b') AND t < {}",
                  queriesNow - 70 * 86'400));
  exec(
      fmt::format("UPDATE hour SET t = t - 30 * 86400 + 1800 WHERE app = (SELECT id FROM app WHERE app_id = 'd') AND t "
                  ">= {} AND t < {}",
                  queriesNow - 20 * 86'400, queriesNow - 19 * 86'400));
  exec(fmt::format("DELETE FROM hour WHERE app = (SELECT id FROM app WHERE app_id = 'c') AND t >= {} AND t < {}",
                   queriesNow - 80 * 86'400 + 7200, queriesNow - 75 * 86'400));
  expectEveryWindowMatches();

  // Retention with a clock set back drops the hours ahead of it, and with a
  // shorter retention cuts a day in two and drops the days before it.
  ASSERT_TRUE(store().applyRetention(unixDate(testNoon - 2 * 86'400 - 5 * 3600)));
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM app_day WHERE day > {}", queriesNow - 2 * 86'400)), 0);
  store().setRetentionDays(100);
  ASSERT_TRUE(store().applyRetention(unixDate(testNoon)));
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM app_day WHERE day < {}", queriesNow - 101 * 86'400)), 0);
  expectEveryWindowMatches();

  ASSERT_TRUE(store().eraseAll());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM app_day"), 0);
}

// Every app's value over [from, to) summed straight from a tier's rows,
// largest first.
std::vector<std::pair<std::string, double>> queriesStraightRanking(SQLite::Database& db, std::string_view table,
                                                                   std::string_view column, long long from,
                                                                   long long to) {
  SQLite::Statement s(db, fmt::format("SELECT app.app_id, SUM(r.{0} * {2}) / NULLIF((SELECT TOTAL(seconds) "
                                      "FROM {1} WHERE app = 0 AND t >= ?1 AND t < ?2), 0) AS value\n"
                                      "FROM {1} AS r JOIN app ON app.id = r.app AND app.name IS NOT NULL\n"
                                      "WHERE r.t >= ?1 AND r.t < ?2 AND r.app != 0 AND r.{0} IS NOT NULL\n"
                                      "GROUP BY r.app ORDER BY value DESC, app.app_id",
                                      column, table, queriesWeight("r", column)));
  s.bind(1, static_cast<std::int64_t>(from));
  s.bind(2, static_cast<std::int64_t>(to));
  std::vector<std::pair<std::string, double>> out;
  while (s.executeStep()) out.emplace_back(s.getColumn(0).getString(), s.getColumn(1).getDouble());
  return out;
}

// Rankings over weeks add up whole days of quarters from their daily sums;
// they must match adding up every quarter, before and after rows change.
TEST_F(HistoryQueriesTest, RankingsFromQuarterDailySumsEqualThoseFromEveryQuarter) {
  constexpr long long day = 86'400;
  for (const char* id : {"a", "b", "c"}) insertApp(id, id);
  // 31 days of quarters with gaps; c never reports the GPU.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> figure(0, 100);
  {
    SQLite::Transaction transaction(raw());
    SQLite::Statement insert(raw(),
                             "INSERT INTO quarter (t, app, samples, minutes, cpuAvg, cpuMax, memoryAvg, memoryMax, "
                             "diskReadAvg, diskReadMax, diskWriteAvg, diskWriteMax, gpuAvg, seconds) VALUES (?, ?, ?, "
                             "15, ?, 1, 1, 1, 1, 1, 1, 1, ?, ?)");
    for (long long t = queriesNow - 31 * day; t < queriesNow; t += 900) {
      if (random() % 7 == 0) continue;
      for (const char* app : {"*", "a", "b", "c"}) {
        insert.reset();
        insert.bind(1, static_cast<std::int64_t>(t));
        insert.bind(2, static_cast<std::int64_t>(integer("SELECT " + key(app))));
        insert.bind(3, static_cast<int>(1 + random() % 300));
        insert.bind(4, figure(random));
        if (std::string_view(app) == "c" || random() % 5 == 0) {
          insert.bind(5);
        } else {
          insert.bind(5, figure(random));
        }
        insert.bind(6, static_cast<double>(1 + random() % 900));
        insert.exec();
      }
    }
    transaction.commit();
  }
  auto expectSame = [&](const std::expected<std::vector<core::AppTotal>, core::StoreError>& top,
                        std::string_view column, long long from, long long to) {
    SCOPED_TRACE(fmt::format("{} [{}, {})", column, from - queriesNow, to - queriesNow));
    ASSERT_TRUE(top);
    const auto expected = queriesStraightRanking(raw(), "quarter", column, from, to);
    ASSERT_EQ(top->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*top)[i].app.id, expected[i].first) << i;
      EXPECT_NEAR((*top)[i].value, expected[i].second, 1e-9 * std::abs(expected[i].second)) << i;
    }
  };
  auto expectEveryWindow = [&](long long reach) {
    for (const auto& [metric, column] : {std::pair{Metric::cpu, "cpuAvg"}, std::pair{Metric::gpu, "gpuAvg"}}) {
      const std::vector<std::pair<long long, long long>> windows{
          {queriesNow - reach + 1234, queriesNow - 3 * day - 77},
          {queriesNow - 6 * day - 43'200, queriesNow - 4 * day - 43'200},
          {queriesNow - 5 * day + 3600, queriesNow - 5 * day + 72'000}};
      for (const auto& [from, to] : windows)
        expectSame(store().topApps(metric, unixDate(from), unixDate(to), 10), column, from, to);
      expectSame(store().topApps(metric, HistoryRange::d7, 10), column, queriesNow - 7 * day, queriesNow + 1);
    }
    EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT app, day, samples FROM quarter_day EXCEPT SELECT app, t - t % "
                      "86400, SUM(samples) FROM quarter GROUP BY app, t - t % 86400)"),
              0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT app, t - t % 86400, SUM(samples) FROM quarter GROUP BY app, t - "
                      "t % 86400 EXCEPT SELECT app, day, samples FROM quarter_day)"),
              0);
    EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT app, day, seconds FROM quarter_day EXCEPT SELECT app, t - t % "
                      "86400, SUM(seconds) FROM quarter GROUP BY app, t - t % 86400)"),
              0);
  };
  expectEveryWindow(29 * day);
  expectSame(store().topApps(Metric::cpu, HistoryRange::d30, 10), "cpuAvg", queriesNow - 30 * day, queriesNow + 1);

  // Added, replaced, changed and removed rows keep the sums equal.
  exec(fmt::format(
      "INSERT INTO quarter (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, "
      "diskReadMax, diskWriteAvg, diskWriteMax, gpuAvg, seconds) VALUES ({}, {}, 3000, 99, 1, 1, 1, 1, 1, 1, "
      "1, 5, 600)",
      queriesNow - 10 * day + 450, key("a")));
  exec(
      fmt::format("INSERT OR REPLACE INTO quarter (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, "
                  "diskReadAvg, diskReadMax, diskWriteAvg, diskWriteMax, seconds) SELECT t, app, 7, 50, 1, 1, 1, 1, 1, "
                  "1, 1, 70 FROM quarter WHERE app = {} AND t >= {} AND t < {}",
                  key("b"), queriesNow - 12 * day, queriesNow - 11 * day));
  exec(
      fmt::format("UPDATE quarter SET cpuAvg = cpuAvg / 2, samples = samples + 7, seconds = seconds + 7 WHERE app = "
                  "{} AND t < {}",
                  key("c"), queriesNow - 15 * day));
  exec(fmt::format("UPDATE quarter SET t = t - 3 * 86400 + 450 WHERE app = {} AND t >= {} AND t < {}", key("a"),
                   queriesNow - 2 * day, queriesNow - 2 * day + 3600));
  exec(fmt::format("DELETE FROM quarter WHERE app = {} AND t >= {} AND t < {}", key("b"), queriesNow - 8 * day + 7200,
                   queriesNow - 7 * day));
  expectEveryWindow(29 * day);

  // Retention cuts a day in two and drops the days before it.
  store().setRetentionDays(10);
  ASSERT_TRUE(store().applyRetention(unixDate(testNoon)));
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM quarter_day WHERE day < {}", queriesNow - 11 * day)), 0);
  expectEveryWindow(9 * day);

  ASSERT_TRUE(store().eraseAll());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM quarter_day"), 0);
}

// Rankings over the last 12 and 24 hours add up the minutes' sums per 900 s
// block; written through the store (blocks summed as they end, a late
// minute written into a summed block, the same minute written twice,
// retention cutting the oldest block every hour), they must match adding up
// every minute row.
TEST_F(HistoryQueriesTest, MinuteRankingsFromBlockSumsEqualThoseFromEveryMinute) {
  const std::vector<core::AppIdentity> apps{testing::testApp("a"), testing::testApp("b"), testing::testApp("c")};
  std::mt19937 random(18);
  std::uniform_real_distribution<double> figure(0, 100);
  auto recordAt = [&](double at) {
    setNow(at);
    std::vector<core::AppAggregate> aggregates;
    for (const auto& app : apps) {
      if (random() % 9 == 0) continue;
      const bool gpu = app.id != "c" && random() % 4 != 0;
      aggregates.push_back(
          testing::testAggregate(app, figure(random), gpu ? std::optional(figure(random)) : std::nullopt));
    }
    ASSERT_TRUE(store().record(testing::testSnapshot(at, figure(random), aggregates)));
  };
  // 50 hours of minutes up to noon, a few with two snapshots.
  const double start = testing::testNoon - 50 * 3600 + 17;
  for (double at = start; at < testing::testNoon; at += 60) {
    recordAt(at);
    if (random() % 10 == 0) recordAt(at + 20);
  }
  // A clock set back three hours for one minute, then on again; and the
  // current minute written, then written again.
  recordAt(testing::testNoon - 3 * 3600 + 5);
  recordAt(testing::testNoon + 1);
  ASSERT_TRUE(store().flush());
  recordAt(testing::testNoon + 30);
  ASSERT_TRUE(store().flush());
  ASSERT_GT(integer("SELECT COUNT(*) FROM minute_block_sum"), 100);

  auto expectSame = [&](const std::expected<std::vector<core::AppTotal>, core::StoreError>& top,
                        std::string_view column, long long from, long long to) {
    SCOPED_TRACE(fmt::format("{} [{}, {})", column, from - queriesNow, to - queriesNow));
    ASSERT_TRUE(top);
    const auto expected = queriesStraightRanking(raw(), "minute", column, from, to);
    ASSERT_EQ(top->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ((*top)[i].app.id, expected[i].first) << i;
      EXPECT_NEAR((*top)[i].value, expected[i].second, 1e-9 * std::abs(expected[i].second)) << i;
    }
  };
  const long long end = std::numeric_limits<std::int64_t>::max();
  const long long now = queriesNow + 30;
  for (const auto& [metric, column] : {std::pair{Metric::cpu, "cpuAvg"}, std::pair{Metric::gpu, "gpuAvg"}}) {
    expectSame(store().topApps(metric, HistoryRange::h24, 10), column, now - 86'400, end);
    expectSame(store().topApps(metric, HistoryRange::h12, 10), column, now - 43'200, end);
    expectSame(store().topAppsBefore(metric, HistoryRange::h24, 10), column, now - 2 * 86'400, now - 86'400);
    expectSame(store().topAppsBefore(metric, HistoryRange::h12, 10), column, now - 86'400, now - 43'200);
    expectSame(store().topApps(metric, unixDate(now - 7000), unixDate(now - 1000), 10), column, now - 7000, now - 1000);
  }
  // Every summed block holds its rows' sums, and no block up to the newest
  // summed one lacks them.
  const std::string straight =
      "SELECT t / 900 AS block, app, SUM(samples), SUM(seconds) FROM minute WHERE t / 900 <= (SELECT MAX(block) FROM "
      "minute_block_sum) GROUP BY block, app";
  EXPECT_EQ(integer("SELECT COUNT(*) FROM (SELECT block, app, samples, seconds FROM minute_block_sum EXCEPT " +
                    straight + ")"),
            0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM (" + straight +
                    " EXCEPT SELECT block, app, samples, seconds FROM minute_block_sum)"),
            0);
  EXPECT_LT(real("SELECT MAX(ABS(s.cpuSum - m.cpu)) FROM minute_block_sum AS s JOIN (SELECT t / 900 AS block, app, "
                 "SUM(cpuAvg * seconds) AS cpu FROM minute GROUP BY block, app) AS m USING (block, app)"),
            1e-6);

  ASSERT_TRUE(store().eraseAll());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute_block_sum"), 0);
}

// One app's minutes as a series read straight from every row of the tier.
std::vector<core::SeriesPoint> queriesStraightSeries(SQLite::Database& db, std::string_view column,
                                                     std::string_view app, long long from, long long to) {
  SQLite::Statement s(db, fmt::format("SELECT t, {0}Avg, COALESCE({0}Max, {0}Avg) FROM minute\n"
                                      "WHERE app = {1} AND t >= ? AND t < ? AND {0}Avg IS NOT NULL ORDER BY t",
                                      column, HistoryStoreTest::key(app)));
  s.bind(1, static_cast<std::int64_t>(from));
  s.bind(2, static_cast<std::int64_t>(to));
  std::vector<core::SeriesPoint> out;
  while (s.executeStep())
    out.push_back(core::SeriesPoint{unixDate(static_cast<double>(s.getColumn(0).getInt64())),
                                    s.getColumn(1).getDouble(), s.getColumn(2).getDouble()});
  return out;
}

// The whole machine's seconds-weighted total of CPU and CPU temperature over
// every minute row.
double queriesStraightTotal(SQLite::Database& db, long long from, long long to) {
  SQLite::Statement s(db,
                      "SELECT TOTAL((COALESCE(x.cpuAvg, 0) + COALESCE(m.cpuTemperatureAvg, 0)) * x.seconds)\n"
                      "FROM minute AS x LEFT JOIN minute_machine AS m ON m.t = x.t\n"
                      "WHERE x.app = 0 AND x.t >= ? AND x.t < ?");
  s.bind(1, static_cast<std::int64_t>(from));
  s.bind(2, static_cast<std::int64_t>(to));
  s.executeStep();
  return s.getColumn(0).getDouble();
}

// Reads of one app's minutes find them by 900 s block. Windows that start
// and end on, just before and just after block edges, windows without
// rows, open windows reaching rows ahead of the clock, and times around
// 1970 (where the division truncates toward zero) on a file written before
// the minute index changed answer as straight reads of every row.
TEST_F(HistoryStoreTest, MinuteReadsByBlockAnswerAsStraightReadsBeforeTheIndexChanged) {
  const auto names = migrationNames();
  const auto before = static_cast<std::size_t>(
      std::find(names.begin(), names.end(), "v31: minute rows indexed by block of 900 s and app") - names.begin());
  ASSERT_LT(before, names.size());
  ASSERT_TRUE(migrateFile(file(), before, 0));
  for (const char* id : {"a", "b", "c"}) insertApp(id, id);
  // Three hours either side of each base: one in 1970's first hours, one
  // before the test's noon. Then a row for each a day ahead of the clock.
  const std::vector<std::pair<long long, long long>> bases{{0, 3 * 3600}, {queriesNow - 3 * 3600, queriesNow}};
  std::mt19937 random(31);
  std::uniform_real_distribution<double> figure(0, 100);
  {
    SQLite::Transaction transaction(raw());
    SQLite::Statement tier(
        raw(),
        "INSERT INTO minute (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, "
        "diskReadMax, diskWriteAvg, diskWriteMax, gpuAvg) VALUES (?, ?, ?, ?, ?, 1, 1, 1, 1, 1, 1, ?)");
    SQLite::Statement machine(raw(), "INSERT INTO minute_machine (t, samples, cpuTemperatureAvg) VALUES (?, ?, ?)");
    auto add = [&](long long t, const char* app) {
      const auto samples = static_cast<int>(1 + random() % 60);
      tier.reset();
      tier.bind(1, static_cast<std::int64_t>(t));
      tier.bind(2, static_cast<std::int64_t>(integer("SELECT " + key(app))));
      tier.bind(3, samples);
      tier.bind(4, figure(random));
      tier.bind(5, figure(random));
      if (std::string_view(app) == "c" || random() % 5 == 0) {
        tier.bind(6);
      } else {
        tier.bind(6, figure(random));
      }
      tier.exec();
      if (std::string_view(app) != "*") return;
      machine.reset();
      machine.bind(1, static_cast<std::int64_t>(t));
      machine.bind(2, samples);
      machine.bind(3, figure(random));
      machine.exec();
    };
    for (const auto& [base, now] : bases) {
      for (long long t = base - 3 * 3600; t < base + 3 * 3600; t += 60)
        for (const char* app : {"*", "a", "b", "c"})
          if (random() % 6 != 0) add(t, app);
      for (const char* app : {"*", "a"}) add(now + 86'400, app);
    }
    transaction.commit();
  }
  // Windows around the base: [from, to) as offsets from it.
  const std::vector<std::pair<long long, long long>> windows{{-2700, 0},  {-2701, 1},  {-2699, -1},  {-1, 1},
                                                             {-900, 900}, {-899, 899}, {60, 120},    {30, 40},
                                                             {0, 0},      {900, 0},    {-10'800, 0}, {-7200, 3600}};
  const std::vector<std::pair<Metric, std::string_view>> metrics{{Metric::cpu, "cpu"}, {Metric::gpu, "gpu"}};
  const std::vector<std::optional<std::string>> apps{std::nullopt, "a", "c", "nobody"};

  // Every answer, straight from every row of the file (the rows given
  // their covered seconds when it is opened).
  raw_.reset();
  openStore();
  using Ranking = std::vector<std::pair<std::string, double>>;
  struct QueriesMinuteAnswers {
    std::vector<std::vector<core::SeriesPoint>> series;
    std::vector<Ranking> rankings;
    std::vector<double> totals;
  };
  std::vector<QueriesMinuteAnswers> expected;
  for (const auto& [base, now] : bases) {
    auto& answers = expected.emplace_back();
    for (const auto& [from, to] : windows) {
      for (const auto& [metric, column] : metrics) {
        for (const auto& app : apps)
          answers.series.push_back(queriesStraightSeries(raw(), column, app.value_or("*"), base + from, base + to));
        answers.rankings.push_back(
            queriesStraightRanking(raw(), "minute", fmt::format("{}Avg", column), base + from, base + to));
      }
      answers.totals.push_back(queriesStraightTotal(raw(), base + from, base + to));
    }
    // The ranges reach from 12 or 24 hours back to every row ahead.
    const long long end = std::numeric_limits<std::int64_t>::max();
    answers.series.push_back(queriesStraightSeries(raw(), "cpu", "a", now - 43'200, end));
    answers.rankings.push_back(queriesStraightRanking(raw(), "minute", "cpuAvg", now - 86'400, end));
    SQLite::Statement day(raw(), "SELECT TOTAL(cpuAvg * seconds) FROM minute WHERE app = 0 AND t >= ?");
    day.bind(1, static_cast<std::int64_t>(now - 86'400));
    day.executeStep();
    answers.totals.push_back(day.getColumn(0).getDouble());
  }
  ASSERT_EQ(integer("SELECT COUNT(*) FROM sqlite_master WHERE name = 'minute_block_app'"), 1);
  auto expectRanking = [](const std::expected<std::vector<core::AppTotal>, core::StoreError>& top,
                          const Ranking& straight) {
    ASSERT_TRUE(top);
    ASSERT_EQ(top->size(), straight.size());
    for (std::size_t i = 0; i < straight.size(); ++i) {
      EXPECT_EQ((*top)[i].app.id, straight[i].first) << i;
      EXPECT_NEAR((*top)[i].value, straight[i].second, 1e-9 * std::abs(straight[i].second)) << i;
    }
  };
  for (std::size_t b = 0; b < bases.size(); ++b) {
    const auto [base, now] = bases[b];
    setNow(static_cast<double>(now));
    const auto& answers = expected[b];
    std::size_t series = 0;
    std::size_t ranking = 0;
    std::size_t total = 0;
    for (const auto& [from, to] : windows) {
      SCOPED_TRACE(fmt::format("base {} [{}, {})", base, from, to));
      const auto f = unixDate(static_cast<double>(base + from));
      const auto e = unixDate(static_cast<double>(base + to));
      ASSERT_EQ(store().tier(base + from, base + to), Tier::minute);
      for (const auto& [metric, column] : metrics) {
        for (const auto& app : apps) EXPECT_EQ(store().series(metric, app, f, e).value(), answers.series[series++]);
        expectRanking(store().topApps(metric, f, e, 10), answers.rankings[ranking++]);
      }
      const double straight = answers.totals[total++];
      EXPECT_NEAR(store().total({Metric::cpu, Metric::cpuTemperature}, f, e).value(), straight,
                  1e-9 * std::abs(straight));
    }
    SCOPED_TRACE(fmt::format("base {}, ranges", base));
    EXPECT_EQ(store().series(Metric::cpu, std::string("a"), HistoryRange::h12).value(), answers.series[series]);
    expectRanking(store().topApps(Metric::cpu, HistoryRange::h24, 10), answers.rankings[ranking]);
    EXPECT_NEAR(store().total(Metric::cpu, HistoryRange::h24).value(), answers.totals[total],
                1e-9 * answers.totals[total]);
  }
}

TEST_F(HistoryStoreTest, AReaderOfAFileWithoutDailySumsRanksFromTheHours) {
  // A file an older version wrote, read without migrating it.
  ASSERT_TRUE(migrateFile(file(), 25, 0));
  insertApp("a", "Alpha");
  for (long long day = 2; day <= 5; ++day) {
    insertTier("hour", queriesNow - day * 86'400, "*", 10, {{"cpuAvg", 50}});
    insertTier("hour", queriesNow - day * 86'400, "a", 10, {{"cpuAvg", 20}});
  }
  auto reader = SQLiteHistoryStore::readOnly(file(), core::LocalCalendar("UTC"));
  ASSERT_TRUE(reader);
  const auto top = (*reader)->topApps(Metric::cpu, HistoryRange::y1, 5);
  ASSERT_TRUE(top) << top.error().message;
  ASSERT_EQ(top->size(), 1u);
  EXPECT_EQ(top->front().value, 20);
}

TEST_F(HistoryStoreTest, AReaderSeesWritesMadeAfterItsEarlierReads) {
  store();
  insertApp("a", "Alpha");
  const long long day = 86'400;
  insertTier("hour", queriesNow - 3 * day, "*", 10, {{"cpuAvg", 50}}, 60);
  insertTier("hour", queriesNow - 3 * day, "a", 10, {{"cpuAvg", 20}}, 60);
  auto reader = SQLiteHistoryStore::readOnly(file(), core::LocalCalendar("UTC"));
  ASSERT_TRUE(reader);
  const auto from = unixDate(queriesNow - 4 * day);
  const auto to = unixDate(queriesNow);
  // The app's key is looked up (one row) and the ranking reads daily sums,
  // both through kept statements.
  EXPECT_EQ((*reader)->series(Metric::cpu, std::string("a"), from, to)->size(), 1u);
  EXPECT_EQ((*reader)->topApps(Metric::cpu, from, to, 5)->size(), 1u);

  insertApp("b", "Beta");
  insertTier("hour", queriesNow - 2 * day, "*", 10, {{"cpuAvg", 50}}, 60);
  insertTier("hour", queriesNow - 2 * day, "a", 10, {{"cpuAvg", 20}}, 60);
  insertTier("hour", queriesNow - 2 * day, "b", 10, {{"cpuAvg", 90}}, 60);
  // First a read that takes no kept statement of its own.
  EXPECT_EQ((*reader)->series(Metric::cpu, std::nullopt, from, to)->size(), 2u);
  EXPECT_EQ((*reader)->series(Metric::cpu, std::string("a"), from, to)->size(), 2u);
  const auto top = (*reader)->topApps(Metric::cpu, from, to, 5);
  ASSERT_EQ(top->size(), 2u);
  EXPECT_EQ(top->front().app.id, "b");
}

}  // namespace history_queries_tests
}  // namespace ombrelith::history

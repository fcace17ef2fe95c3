/*
 * Feeds made-up snapshots into the history store and checks with plain SQL what reaches its SQLite
 * tables. A snapshot first lands in a pending minute, which is written when a snapshot of another
 * minute arrives or on a flush, so most scenarios end with one extra snapshot or a flush before
 * they query. Finished minutes are then rolled up into quarters and hours, and old rows are
 * removed tier by tier. Battery days and charger use are tallied beside the minutes and go out
 * with them. Rows with app = 0 are the machine's own, and times count from testNoon, 1772452800.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HistoryTestSupport.h"
#include "Testing/LogCapture.h"

namespace ombrelith::history {
namespace history_recording_tests {

using testing::HistoryStoreTest;
using testing::testAggregate;
using testing::testApp;
using testing::testNoon;
using testing::testSnapshot;
using testing::unixDate;

constexpr double recordingNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a snapshot without apps, so only machine and battery figures are recorded. An empty
// capacity or cycle count stands for a reading that did not supply it. The interval is the number
// of seconds the snapshot answers for, which battery days and charger use add up.
core::Snapshot recordingOnBattery(double at, double interval, core::BatteryStats::PowerSource source,
                                  std::optional<double> capacity, std::optional<std::int64_t> cycles) {
  auto snapshot = testSnapshot(at, 5, {}, interval);
  core::BatteryStats battery;
  battery.percent = 80;
  battery.source = source;
  battery.maxCapacityPercent = capacity;
  battery.cycleCount = cycles;
  // Adapter figures are set on mains power only, so a snapshot on battery adds nothing to the
  // charger tally. The 30 W comes back as the charger's rating in the charger test.
  if (source == core::BatteryStats::PowerSource::ac) {
    battery.adapterWatts = 30;
    battery.isCharging = true;
    battery.adapterInputWatts = 25;
  }
  snapshot.system.battery = battery;
  return snapshot;
}

// The machine's CPU of 10 and 30 must give an average of 20 and a maximum of 30 over two samples.
// The third snapshot lies in the next minute and only causes the write; its 50 must not show up in
// the row.
TEST_F(HistoryStoreTest, AMinuteIsWrittenOnceItHasTurnedWithSamplesAverageAndMaximum) {
  const auto mail = testApp("mail");
  const auto notes = testApp("notes");
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 10, {testAggregate(mail, 4), testAggregate(notes, 1, 50)})));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute"), 0);  // the first snapshot only starts the minute
  // An app whose id is "*" must not be mixed up with the machine: its 999 would show in the
  // machine's maximum, and its id would add a third row to the app table.
  auto impostor = testAggregate(testApp("*"), 999);
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 20, 30, {testAggregate(mail, recordingNaN), impostor})));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 50)));

  const auto t = static_cast<long long>(testNoon);
  EXPECT_EQ(integer(fmt::format("SELECT samples FROM minute WHERE t = {} AND app = 0", t)), 2);
  EXPECT_EQ(real(fmt::format("SELECT cpuAvg FROM minute WHERE t = {} AND app = 0", t)), 20);
  EXPECT_EQ(real(fmt::format("SELECT cpuMax FROM minute WHERE t = {} AND app = 0", t)), 30);
  // A NaN counts as absent; the sample still counts.
  EXPECT_EQ(integer("SELECT samples FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'mail')"), 2);
  // The average divides by the finite values only: 4 and NaN give 4, not 2, although the row
  // counts two samples.
  EXPECT_EQ(real("SELECT cpuAvg FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'mail')"), 4);
  // An app in only one snapshot; its GPU absent in the other app.
  EXPECT_EQ(integer("SELECT samples FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'notes')"), 1);
  EXPECT_EQ(real("SELECT gpuMax FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'notes')"), 50);
  // An optional figure that never had a value is stored as NULL, so it can be told from a measured
  // 0.
  EXPECT_TRUE(isNull("SELECT gpuAvg FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'mail')"));
  EXPECT_EQ(text("SELECT name FROM app WHERE app_id = 'mail'"), "mail");
  EXPECT_EQ(integer("SELECT COUNT(*) FROM app"), 2);
}

// One app has NaN for CPU and infinity for disk reads in its only sample. Its row must still be
// written, because a row the table refused could take the other rows of the same minute with it.
TEST_F(HistoryStoreTest, AnAppWithoutAnyFiniteRequiredFigureDoesNotLoseTheMinute) {
  const auto broken = testApp("broken");
  const auto fine = testApp("fine");
  auto nanApp = testAggregate(broken, recordingNaN);
  nanApp.diskReadBPS = std::numeric_limits<double>::infinity();
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 10, {nanApp, testAggregate(fine, 3)})));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 10)));
  // One row for the machine and one for each of the two apps.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute"), 3);
  EXPECT_EQ(real("SELECT cpuAvg FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'fine')"), 3);
  // With no finite sample to average, the CPU reads back as 0, while the app's good memory figure
  // is kept.
  EXPECT_EQ(real("SELECT cpuAvg FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'broken')"), 0);
  EXPECT_EQ(real("SELECT memoryAvg FROM minute WHERE app = (SELECT id FROM app WHERE app_id = 'broken')"), 1000);
}

// A flush in mid-minute leaves a row that the rest of the minute must join, not replace. Two
// samples at 10 and three at 20 give (2 * 10 + 3 * 20) / 5 = 16; the plain mean of the two parts
// would be 15.
TEST_F(HistoryStoreTest, AFlushedMinuteThatGoesOnIsMergedBySamples) {
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 10)));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 1, 10)));
  ASSERT_TRUE(store().flush());
  EXPECT_FALSE(store().pendingMinute());
  for (int i = 2; i < 5; ++i) ASSERT_TRUE(store().record(testSnapshot(testNoon + i, 20)));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 20)));
  EXPECT_EQ(integer("SELECT samples FROM minute WHERE app = 0 AND t = 1772452800"), 5);
  EXPECT_EQ(real("SELECT cpuAvg FROM minute WHERE app = 0 AND t = 1772452800"), 16);
}

// A change of minute in either direction ends the pending one. Going from 12:02 back to 12:00
// writes 12:02 (1772452920) and leaves 12:00 pending; if only later minutes counted, samples of
// both would end up in one row.
TEST_F(HistoryStoreTest, AClockSetBackWritesTheCurrentMinuteAndStartsTheEarlierOne) {
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 120, 10)));
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 30)));
  EXPECT_EQ(integer("SELECT t FROM minute WHERE app = 0"), 1772452920);
  ASSERT_TRUE(store().pendingMinute());
  EXPECT_EQ(store().pendingMinute()->start, 1772452800);
}

TEST_F(HistoryStoreTest, QuartersAndHoursAreRolledUpOnceTheirTimeHasPassed) {
  // Minute rows: two in the first quarter with CPU 10 and 30, by the minute writer.
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 10)));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 30)));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 120, 99)));
  // Noon plus 900 s is the start of the next quarter, so this snapshot writes the 12:02 minute and
  // also completes the first quarter, which then covers three minutes.
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 900, 0)));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM quarter"), 1);
  EXPECT_EQ(real("SELECT cpuAvg FROM quarter WHERE app = 0"), (10 + 30 + 99) / 3.0);
  EXPECT_EQ(integer("SELECT minutes FROM quarter WHERE app = 0"), 3);
  EXPECT_EQ(integer("SELECT samples FROM quarter WHERE app = 0"), 3);

  // A minute row added later for a quarter already built leaves it alone.
  exec(
      "INSERT INTO minute (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, diskReadMax, "
      "diskWriteAvg, diskWriteMax) VALUES (1772452980, 0, 1, 100, 100, 1, 1, 1, 1, 1, 1)");
  // The row inserted above is for 12:03, inside the finished quarter. Another turn of the minute
  // gives the store a chance to build that quarter again, and its count must stay at 3.
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 960, 0)));
  EXPECT_EQ(integer("SELECT minutes FROM quarter WHERE app = 0 AND t = 1772452800"), 3);
  // The hour from 12:00 is not over at 12:16, so it has no row yet.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM hour"), 0);
}

// Swap use belongs to the machine alone, so it is kept in the _machine tables and followed from
// there through the quarter and the hour. Asking for it per app must give an empty answer, not an
// error.
TEST_F(HistoryStoreTest, TheMachinesOwnFiguresRollUpInTheirTablesAndNoAppHasThem) {
  const auto mail = testApp("mail");
  // Ticks 30 s apart: each stands for 30 s.
  auto withSwap = [&](double at, double swap) {
    auto snapshot = testSnapshot(at, 10, {testAggregate(mail, 4)}, 30);
    snapshot.system.memory.swapUsedBytes = static_cast<std::uint64_t>(swap);
    return snapshot;
  };
  // The first minute gets two ticks and the second only one, so they cover 60 s and 30 s. Unequal
  // cover is what tells a mean by seconds from a mean by rows: (200 * 60 + 500 * 30) / 90 = 300,
  // against 350.
  ASSERT_TRUE(store().record(withSwap(testNoon, 100)));
  ASSERT_TRUE(store().record(withSwap(testNoon + 30, 300)));  // minute one: 200 on average, 300 at most
  ASSERT_TRUE(store().record(withSwap(testNoon + 60, 500)));
  ASSERT_TRUE(store().record(withSwap(testNoon + 3600, 0)));  // rolls up the quarter and the hour

  const auto from = unixDate(testNoon);
  const auto minutes = store().series(core::Metric::swapUsed, std::nullopt, from, unixDate(testNoon + 120));
  ASSERT_EQ(minutes->size(), 2u);
  EXPECT_EQ((*minutes)[0].average, 200);
  EXPECT_EQ((*minutes)[0].maximum, 300);
  EXPECT_EQ((*minutes)[1].average, 500);
  const auto t = static_cast<long long>(testNoon);
  // By seconds: the first minute's 60 s at 200, the second's 30 s at 500.
  EXPECT_EQ(real(fmt::format("SELECT swapUsedAvg FROM quarter_machine WHERE t = {}", t)), 300);
  EXPECT_EQ(real(fmt::format("SELECT swapUsedMax FROM quarter_machine WHERE t = {}", t)), 500);
  EXPECT_EQ(integer(fmt::format("SELECT minutes FROM quarter_machine WHERE t = {}", t)), 2);
  EXPECT_EQ(real(fmt::format("SELECT seconds FROM quarter_machine WHERE t = {}", t)), 90);
  EXPECT_EQ(real(fmt::format("SELECT swapUsedAvg FROM hour_machine WHERE t = {}", t)), 300);
  EXPECT_EQ(integer(fmt::format("SELECT samples FROM hour_machine WHERE t = {}", t)), 3);
  // The machine's row in the tier table keeps the figures apps also have.
  EXPECT_EQ(real(fmt::format("SELECT cpuAvg FROM hour WHERE t = {} AND app = 0", t)), 10);

  EXPECT_TRUE(store().series(core::Metric::swapUsed, std::string("mail"), from, unixDate(testNoon + 120))->empty());
  EXPECT_TRUE(store().topApps(core::Metric::swapUsed, from, unixDate(testNoon + 120), 5)->empty());
  EXPECT_TRUE(store().appTotals({core::Metric::swapUsed}, from, unixDate(testNoon + 120), 5)->empty());
  // A total over several metrics adds them up within each minute and multiplies by the seconds
  // covered: 210 * 60 + 510 * 30 = 27900.
  EXPECT_EQ(*store().total({core::Metric::swapUsed, core::Metric::cpu}, from, unixDate(testNoon + 120)),
            (200 + 10) * 60.0 + (500 + 10) * 30.0);
}

// The two quarters belong to the hour from 10:00, long over at noon, so the next minute written
// also builds their hour row. By covered seconds the CPU is (40 * 900 + 10 * 300) / 1200 = 32.5; a
// plain mean would be 25.
TEST_F(HistoryStoreTest, HourRowsWeighQuartersByTheirCoveredSeconds) {
  store();
  // A whole quarter and one of five minutes (a quarter without its covered
  // minutes counts 15 of them).
  exec(
      "INSERT INTO quarter (t, app, samples, minutes, seconds, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, "
      "diskReadMax, diskWriteAvg, diskWriteMax) VALUES (1772445600, 0, 45, NULL, 900, 40, 50, 1, 1, 1, 1, 1, 1), "
      "(1772446500, 0, 15, 5, 300, 10, 90, 1, 1, 1, 1, 1, 1)");
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 1)));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 1)));
  EXPECT_EQ(real("SELECT cpuAvg FROM hour WHERE app = 0 AND t = 1772445600"), 32.5);
  // Maxima are not weighted: the 90 of the short quarter stands for the whole hour.
  EXPECT_EQ(real("SELECT cpuMax FROM hour WHERE app = 0 AND t = 1772445600"), 90);
  // The NULL counts as 15 minutes, plus the 5 of the second quarter.
  EXPECT_EQ(integer("SELECT minutes FROM hour WHERE app = 0 AND t = 1772445600"), 20);
  EXPECT_EQ(integer("SELECT samples FROM hour WHERE app = 0 AND t = 1772445600"), 60);
  EXPECT_EQ(real("SELECT seconds FROM hour WHERE app = 0 AND t = 1772445600"), 1200);
}

// Puts a row straight into a tier table, past the recording path, so that it can have any age. Its
// app is not 0, which keeps it out of the queries for the machine's rows.
void recordingInsertTierRow(HistoryStoreTest& test, std::string_view table, long long t) {
  // The _machine tables are keyed by time without an app, so the column list of the other tables
  // would not fit them.
  if (table.ends_with("_machine")) {
    test.exec(fmt::format("INSERT INTO {} (t, samples) VALUES ({}, 1)", table, t));
    return;
  }
  test.exec(
      fmt::format("INSERT INTO {} (t, app, samples, cpuAvg, cpuMax, memoryAvg, memoryMax, diskReadAvg, "
                  "diskReadMax, diskWriteAvg, diskWriteMax) VALUES ({}, 'x', 1, 1, 1, 1, 1, 1, 1, 1, 1)",
                  table, t));
}

// One row of a given age in one table, the retention the store is opened with, and whether the row
// outlives a cleanup.
struct RetentionCase {
  std::int64_t days;
  std::string table;
  long long age;  // seconds before now; negative: in the future
  bool kept;
};

class HistoryRetentionTest : public HistoryStoreTest, public ::testing::WithParamInterface<RetentionCase> {};

// Each case runs on a store with a single row in the table under test, so a count of 1 afterwards
// means that the row was kept. Calling applyRetention directly avoids depending on when recording
// would next run it.
TEST_P(HistoryRetentionTest, RowsOlderThanTheirTierPeriodGo) {
  const auto& c = GetParam();
  openStore(c.days);
  const long long now = static_cast<long long>(testNoon);
  // Wi-Fi minutes have columns of their own and no app, so the shared helper cannot fill them.
  if (c.table == "wifi_minute") {
    exec(fmt::format("INSERT INTO wifi_minute (t, rssi, noise, rate) VALUES ({}, -50, -90, 100)", now - c.age));
  } else {
    recordingInsertTierRow(*this, c.table, now - c.age);
  }
  ASSERT_TRUE(store().applyRetention(clock_.now()));
  EXPECT_EQ(integer("SELECT COUNT(*) FROM " + c.table) == 1, c.kept);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each to be
// unique. A minus sign would break that, so an age of -120 becomes "365_days_minute_ahead_120".
std::string recordingCaseName(const ::testing::TestParamInfo<RetentionCase>& info) {
  const auto& c = info.param;
  return fmt::format("{}_days_{}_{}_{}", c.days, c.table, c.age < 0 ? "ahead" : "aged", c.age < 0 ? -c.age : c.age);
}

// The ages sit on both sides of each limit: two days for minutes, 30 days for quarters and Wi-Fi,
// the chosen retention for hours. One day of retention shortens quarters and hours but leaves a
// minute of 36 hours in place. Rows ahead of the clock go too, unless the lead is small for their
// tier: a minute may be 30 s ahead but not 120 s, an hour 3000 s but not 7200 s.
INSTANTIATE_TEST_SUITE_P(
    Periods, HistoryRetentionTest,
    ::testing::Values(
        RetentionCase{365, "minute", 172'800 - 60, true}, RetentionCase{365, "minute", 172'860, false},
        RetentionCase{365, "quarter", 29 * 86'400, true}, RetentionCase{365, "quarter", 31 * 86'400, false},
        RetentionCase{365, "hour", 364 * 86'400, true}, RetentionCase{365, "hour", 366 * 86'400, false},
        RetentionCase{365, "wifi_minute", 29 * 86'400, true}, RetentionCase{365, "wifi_minute", 31 * 86'400, false},
        RetentionCase{1, "minute", 36 * 3600, true}, RetentionCase{1, "quarter", 25 * 3600, false},
        RetentionCase{1, "hour", 25 * 3600, false}, RetentionCase{365, "minute", -120, false},
        RetentionCase{365, "minute", -30, true}, RetentionCase{365, "hour", -3000, true},
        RetentionCase{365, "minute_machine", 172'860, false}, RetentionCase{365, "quarter_machine", 29 * 86'400, true},
        RetentionCase{365, "quarter_machine", 31 * 86'400, false},
        RetentionCase{365, "hour_machine", 366 * 86'400, false}, RetentionCase{365, "hour_machine", -7200, false}),
    recordingCaseName);

TEST_F(HistoryStoreTest, RetentionRunsHourlyOnTheStoresClockAndRollsUpFirst) {
  // Snapshots recorded on a simulated timeline far from the wall clock stay:
  // the store's clock is the same timeline.
  const double simulated = 1'789'999'200;  // on an hour boundary
  // The store's clock has to move along with the snapshots, because the age of a row is measured
  // against that clock.
  setNow(simulated);
  for (int minute = 0; minute < 20; ++minute) ASSERT_TRUE(store().record(testSnapshot(simulated + minute * 60, 10)));
  // Twenty minutes were recorded, but the last is still pending.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute WHERE app = 0"), 19);

  // Within the hour retention does not run again; an hour on it does.
  const long long stale = static_cast<long long>(simulated) - 3 * 86'400;
  // Three days old, so past the two days that minutes are kept: the row shows whether retention
  // has run since it was inserted.
  recordingInsertTierRow(*this, "minute", stale);
  setNow(simulated + 1800);
  ASSERT_TRUE(store().record(testSnapshot(simulated + 1800, 10)));
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM minute WHERE t = {}", stale)), 1);
  setNow(simulated + 3600);
  ASSERT_TRUE(store().record(testSnapshot(simulated + 3600, 10)));
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM minute WHERE t = {}", stale)), 0);

  // Three days on, the old minutes reach the quarters before they go.
  setNow(simulated + 3 * 86'400);
  ASSERT_TRUE(store().record(testSnapshot(simulated + 3 * 86'400, 10)));
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM minute WHERE t < {}", simulated + 86'400)), 0);
  // The 20 minutes fill one quarter of 15 and one of 5. Deleting the minutes before the rollup
  // would lose them from the longer history as well.
  EXPECT_EQ(integer(fmt::format("SELECT SUM(minutes) FROM quarter WHERE app = 0 AND t < {}", simulated + 1200)), 20);
  // The inserted minute falls on a quarter boundary, so the quarter built from it has the same
  // time. That it exists shows that this minute too was rolled up before it was deleted.
  EXPECT_EQ(integer(fmt::format("SELECT COUNT(*) FROM quarter WHERE t = {}", stale)), 1);
}

// Two conditions must both hold. More than half of the pages must be free, so exactly 500 of 1000
// is not enough, and the gain must be worth it: 60 of 100 pages is mostly free but only about 240
// KB. An empty file must answer no as well.
TEST(HistoryCompaction, VacuumsOnlyAMostlyFreeFileWithMegabytesToGain) {
  EXPECT_TRUE(SQLiteHistoryStore::needsCompaction(1000, 600, 4096));
  EXPECT_FALSE(SQLiteHistoryStore::needsCompaction(1000, 400, 4096));
  EXPECT_FALSE(SQLiteHistoryStore::needsCompaction(1000, 500, 4096));
  EXPECT_FALSE(SQLiteHistoryStore::needsCompaction(100, 60, 4096));
  EXPECT_FALSE(SQLiteHistoryStore::needsCompaction(0, 0, 4096));
}

// Sixty snapshots of 1 s count in full, the one of 300 s counts only 60, and the one on mains
// counts nothing, which makes 120 s. The cap keeps a long gap between snapshots from passing as
// battery use.
TEST_F(HistoryStoreTest, BatteryDaysCountAtMostAMinutePerSnapshotAndKeepKnownHealth) {
  using Source = core::BatteryStats::PowerSource;
  const double midnight = 1'772'409'600;  // 2026-03-02 00:00 UTC
  setNow(midnight - 3000);
  double at = midnight - 3000;
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(store().record(recordingOnBattery(at += 1, 1, Source::battery, 91, 100)));
  ASSERT_TRUE(store().record(recordingOnBattery(at += 300, 300, Source::battery, std::nullopt, std::nullopt)));
  // The capacity is missing here and must not wipe the known 91, while the new cycle count
  // replaces the 100.
  ASSERT_TRUE(store().record(recordingOnBattery(at += 10, 10, Source::ac, std::nullopt, 101)));
  ASSERT_TRUE(store().flush());
  // The doubled braces survive this first formatting as a placeholder for the column name. The
  // result is no longer a compile-time format string, hence fmt::runtime in the queries below.
  const auto yesterday = fmt::format("SELECT {{}} FROM battery_day WHERE day = {}", midnight - 86'400);
  EXPECT_EQ(real(fmt::format(fmt::runtime(yesterday), "secondsOnBattery")), 120);
  EXPECT_EQ(real(fmt::format(fmt::runtime(yesterday), "maxCapacity")), 91);
  EXPECT_EQ(integer(fmt::format(fmt::runtime(yesterday), "cycles")), 101);

  // The first snapshot after midnight closes the old day before counting.
  ASSERT_TRUE(store().record(recordingOnBattery(midnight + 30, 40, Source::battery, std::nullopt, std::nullopt)));
  ASSERT_TRUE(store().flush());
  EXPECT_EQ(real(fmt::format(fmt::runtime(yesterday), "secondsOnBattery")), 120);
  EXPECT_EQ(real(fmt::format("SELECT secondsOnBattery FROM battery_day WHERE day = {}", midnight)), 40);
  // Known health is carried within a day, not into the next one.
  EXPECT_TRUE(isNull(fmt::format("SELECT maxCapacity FROM battery_day WHERE day = {}", midnight)));

  // A machine without a battery writes no day.
  ASSERT_TRUE(store().eraseAll());
  ASSERT_TRUE(store().record(testSnapshot(midnight + 100, 5)));
  ASSERT_TRUE(store().flush());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM battery_day"), 0);
}

TEST_F(HistoryStoreTest, ChargerUseAddsUpInItsTableAndErasingDropsWhatWasTallied) {
  using Source = core::BatteryStats::PowerSource;
  // Kept outside the lambda so that later calls go on in time, 10 s after the last reading.
  double at = testNoon;
  // A failed ASSERT in here leaves only the lambda, and the test goes on after the call.
  auto charge = [&](int readings) {
    for (int i = 0; i < readings; ++i, at += 10)
      ASSERT_TRUE(store().record(recordingOnBattery(at, 10, Source::ac, 90, 5)));
  };
  EXPECT_TRUE(store().saveChargerUses());  // an empty tally writes nothing
  charge(5);
  ASSERT_TRUE(store().hasUnsavedChargerUse());
  ASSERT_TRUE(store().flush());  // the pending minute carries the charger use
  // Five readings span four gaps of 10 s: the first only starts the use. The next four readings
  // continue it and add 40 s, which gives the 80 read below.
  EXPECT_EQ(real("SELECT seconds FROM charger_use"), 40);
  charge(4);
  ASSERT_TRUE(store().flush());
  ASSERT_TRUE(store().flush());  // nothing pending any more
  // The second write adds to the row of the same charger and condition instead of inserting
  // another.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM charger_use"), 1);
  // The helper sets nothing about warmth. The column then holds -1, which must not come back as
  // true, as a plain conversion to bool would make it.
  EXPECT_EQ(integer("SELECT warm FROM charger_use"), -1);
  const auto uses = store().chargerUses(1);
  ASSERT_TRUE(uses);
  ASSERT_EQ(uses->size(), 1u);
  EXPECT_EQ(uses->front().seconds, 80);
  EXPECT_EQ(uses->front().ratingWatts, 30);
  EXPECT_FALSE(uses->front().condition.isWarm);

  // Tallied, then erased: nothing comes back with later writes.
  charge(4);
  ASSERT_TRUE(store().eraseAll());
  EXPECT_FALSE(store().hasUnsavedChargerUse());
  ASSERT_TRUE(store().flush());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM charger_use"), 0);
}

// At the time of the erase one minute is in the table and the next is pending. The flush that
// follows would bring the pending one back if the erase cleared only the tables.
TEST_F(HistoryStoreTest, ErasingDropsThePendingMinuteAndEveryRow) {
  ASSERT_TRUE(store().record(testSnapshot(testNoon, 10, {testAggregate(testApp("mail"), 1)})));
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 60, 10)));
  ASSERT_TRUE(store().eraseAll());
  ASSERT_TRUE(store().flush());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute_machine"), 0);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM app"), 0);
  // The app is written again with the next minute: the store forgot it.
  ASSERT_TRUE(store().record(testSnapshot(testNoon + 120, 10, {testAggregate(testApp("mail"), 1)})));
  ASSERT_TRUE(store().flush());
  EXPECT_EQ(integer("SELECT COUNT(*) FROM app"), 1);
  // The machine's row and the app's row of the one new minute.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute"), 2);
  // Under the key the app has now, not the one it had before the erase.
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute WHERE app = " + key("mail")), 1);
}

TEST_F(HistoryStoreTest, AFailedMinuteIsLoggedAndItsBatteryFiguresGoOutWithTheNext) {
  using Source = core::BatteryStats::PowerSource;
  ASSERT_TRUE(store().record(recordingOnBattery(testNoon, 30, Source::battery, 90, 1)));
  // Makes each insert into the minute table fail while the rest of the database keeps working, so
  // the failure can be lifted again below.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON minute BEGIN SELECT RAISE(ABORT, 'refused'); END");
  ombrelith::testing::LogCapture log("history", "store");
  // This snapshot turns the minute, so the error is about writing the one before it. The snapshot
  // itself is still taken into the new minute, as the later flush shows.
  const auto failed = store().record(recordingOnBattery(testNoon + 60, 30, Source::battery, 90, 1));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, core::StoreError::Kind::database);
  EXPECT_EQ(log.count("Writing minute 1772452800 failed"), 1u);
  exec("DROP TRIGGER refuse");
  ASSERT_TRUE(store().flush());
  // 30 s from the minute that failed and 30 s from the next: the battery tally outlives the failed
  // write, although that minute's own rows are lost.
  EXPECT_EQ(real("SELECT secondsOnBattery FROM battery_day"), 60);
  EXPECT_EQ(integer("SELECT COUNT(*) FROM minute"), 1);  // the failed minute is gone, the next one written
}

}  // namespace history_recording_tests
}  // namespace ombrelith::history

/*
 * Pins the figures that SimulatedThirtyDayHistory and SimulatedSleepBlockers give when a manual
 * clock stands still at one Monday noon. The history tests build a fresh MonthFixture, whose
 * history shares its clock, UTC calendar and recorded-app store, so a changed constant or rule
 * shows up as a wrong number. Minute and quarter-hour series, daily values, time in front, power
 * events and chargers are computed from time alone, while the ranking test first records a
 * snapshot into the shared store and then reads it back through the history. Times are written as
 * offsets in seconds from that noon, so 43,200 less is midnight and 86,400 less is noon the day
 * before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <vector>

#include "Simulated/SimulatedThirtyDayHistory.h"

namespace ombrelith::simulated {
namespace thirty_day_history_tests {

using core::Metric;

// Monday 2026-09-21 12:00 UTC.
constexpr double monthNowUnix = 1'789'992'000;

core::Date unixDate(double seconds) { return core::ReferenceClock::fromUnixSeconds(seconds); }
double unixOf(core::Date date) { return core::ReferenceClock::toUnixSeconds(date); }

// Members are initialised in the order they are declared, and later ones use earlier ones: apps
// needs utc and clock, and history needs all three. Keep this order when adding a member.
struct MonthFixture {
  core::LocalCalendar utc{"UTC"};
  core::ManualClock clock{unixDate(monthNowUnix)};
  // Held by shared pointer so that a test can record into the same store the history reads, and so
  // that a second history can be built on it.
  std::shared_ptr<SimulatedHistoryStore> apps = std::make_shared<SimulatedHistoryStore>(utc, clock);
  SimulatedThirtyDayHistory history{apps, unixDate(monthNowUnix), utc, clock};
};

TEST(SimulatedThirtyDayHistory, SeriesCountBackFromNowWithoutAsleepHours) {
  MonthFixture f;
  // Points per range less the hours 1 to 6 of every day covered.
  const struct {
    // How kept is worked out: 12 hours back from noon is 720 one-minute points, less 360 for hours
    // 1 to 6, leaving 360. Seven days is 672 quarter hours less 7 times 24, leaving 504. A year is
    // 8,760 hourly points less 365 times 6, leaving 6,570.
    core::HistoryRange range;
    double step;
    std::size_t kept;
  } cases[] = {{core::HistoryRange::h12, 60, 360},      {core::HistoryRange::h24, 60, 1'080},
               {core::HistoryRange::d7, 900, 504},      {core::HistoryRange::d30, 900, 2'160},
               {core::HistoryRange::d90, 3'600, 1'620}, {core::HistoryRange::y1, 3'600, 6'570}};
  for (const auto& c : cases) {
    // An app id is passed here and nullopt in the other series calls; the expected counts do not
    // depend on it.
    const auto series = *f.history.series(Metric::cpu, "ignored", c.range);
    // Must be an ASSERT: on an empty series the call to back() below would be undefined.
    ASSERT_EQ(series.size(), c.kept) << core::toString(c.range);
    // The range is half open. The newest point lies one step before now, 11:59 for a 60-second
    // step, and none lies at now itself.
    EXPECT_EQ(unixOf(series.back().at), monthNowUnix - c.step);
    for (const auto& point : series) {
      const int hour = f.utc.parts(point.at).hour;
      EXPECT_FALSE(hour >= 1 && hour <= 6) << core::toString(c.range);
      EXPECT_LE(point.average, point.maximum);
    }
  }
  // Hours are local: two hours east of UTC, the asleep hours move with them.
  const core::LocalCalendar berlin("Europe/Berlin");
  // Same store, clock and now as the fixture, with another calendar. A full 24 hours contains the
  // six asleep hours wherever they fall, so the count stays 1,080 while the dropped points shift.
  SimulatedThirtyDayHistory east(f.apps, unixDate(monthNowUnix), berlin, f.clock);
  const auto eastDay = *east.series(Metric::cpu, std::nullopt, core::HistoryRange::h24);
  EXPECT_EQ(eastDay.size(), 1'080u);
  for (const auto& point : eastDay) EXPECT_FALSE(berlin.parts(point.at).hour >= 1 && berlin.parts(point.at).hour <= 6);

  // Charging temperature has points just around the night: from 22:00 until the asleep hours begin
  // at 01:00, and again from 07:00 until 09:00. The other hours of the day are left out rather
  // than filled with zero.
  const auto charging = *f.history.series(Metric::batteryTempCharging, std::nullopt, core::HistoryRange::h24);
  EXPECT_FALSE(charging.empty());
  for (const auto& point : charging) {
    const int hour = f.utc.parts(point.at).hour;
    EXPECT_TRUE(hour == 0 || hour >= 22 || hour == 7 || hour == 8) << hour;
  }
}

TEST(SimulatedThirtyDayHistory, SeriesValuesFollowTheMetricShape) {
  MonthFixture f;
  // The oldest 24-hour point: index 0, so the first-six-of-97 bump applies.
  const auto cpu = *f.history.series(Metric::cpu, std::nullopt, core::HistoryRange::h24);
  // Noon yesterday is an awake hour, so the very first grid point survives the filter and front()
  // really is index 0.
  EXPECT_EQ(unixOf(cpu.front().at), monthNowUnix - 86'400);
  EXPECT_NEAR(cpu.front().average, 73.97608066667469, 1e-9);
  EXPECT_NEAR(cpu.front().maximum, 93.5394812222403, 1e-9);
  const auto memory = *f.history.series(Metric::memory, std::nullopt, core::HistoryRange::h24);
  EXPECT_NEAR(memory.front().average, 22e9, 1e-2);
  EXPECT_NEAR(memory.front().maximum, 23.5e9, 1e-2);
  // Index 440 (19:20 the day before) is past the bump.
  const auto fan = SimulatedThirtyDayHistory::shape(Metric::fanSpeed, monthNowUnix - 60'000, 440, 19);
  EXPECT_NEAR(fan.first, 1'283.7307837679616, 1e-9);
  EXPECT_NEAR(fan.second, 1'559.874980792868, 1e-9);

  // Shapes that step between fixed levels, so they are compared exactly. Battery level and
  // onBattery are probed by changing the hour at a constant index, thermal pressure by changing
  // the index at a constant hour: 213 is raised and 214 is back to 0.
  const struct {
    Metric metric;
    std::int64_t index;
    int hour;
    double average;
  } fixed[] = {{Metric::batteryLevel, 0, 12, 72.5},  {Metric::batteryLevel, 0, 23, 15},
               {Metric::onBattery, 0, 9, 1},         {Metric::onBattery, 0, 17, 0},
               {Metric::thermalPressure, 213, 0, 2}, {Metric::thermalPressure, 214, 0, 0}};
  for (const auto& c : fixed)
    EXPECT_EQ(SimulatedThirtyDayHistory::shape(c.metric, monthNowUnix, c.index, c.hour).first, c.average)
        << core::toString(c.metric) << " " << c.index << " " << c.hour;
  EXPECT_NEAR(SimulatedThirtyDayHistory::shape(Metric::diskFree, 1'760'086'400, 0, 0).first, 779e9, 1e-3);
}

TEST(SimulatedThirtyDayHistory, DailyValuesSkipAWeekAndDampWeekends) {
  MonthFixture f;
  const core::Date today = unixDate(monthNowUnix - 43'200);
  const auto year = *f.history.dailyValues(Metric::cpu, 365);
  // 365 days less the seven that lie 150 to 156 days back. The gap is missing entries, not zero
  // values, so a position in the list is not a day offset.
  ASSERT_EQ(year.size(), 358u);
  EXPECT_EQ(year.back().day, today);
  // Today counts as one of the 365, so the oldest day is 364 back, not 365.
  EXPECT_EQ(year.front().day, f.utc.addingDays(today, -364));
  for (const auto& value : year) {
    const double back = (unixOf(today) - unixOf(value.day)) / 86'400;
    EXPECT_FALSE(back >= 150 && back <= 156) << back;
  }
  // Today (a Monday), then the weekend before it.
  const auto four = *f.history.dailyValues(Metric::cpu, 3);
  ASSERT_EQ(four.size(), 3u);
  const double golden[][2] = {{40.07570081357707, 80.10740000000001},
                              {37.04838191096754, 69.49839878243326},
                              {23.8923685722322, 66.86553817992942}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_NEAR(four[k].average, golden[k][0], 1e-9) << k;
    EXPECT_NEAR(four[k].maximum, golden[k][1], 1e-9) << k;
  }
  // Counts below one still give one day, the same value that ends the longer list, instead of an
  // empty result.
  for (int days : {0, 1, -4}) {
    const auto one = *f.history.dailyValues(Metric::cpu, days);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], four.back());
  }
}

TEST(SimulatedThirtyDayHistory, QuarterHourSeriesWithinTheSpan) {
  MonthFixture f;
  const core::Date midnight = unixDate(monthNowUnix - 43'200);
  const auto day = *f.history.series(Metric::cpu, std::nullopt, midnight, unixDate(monthNowUnix + 43'200));
  // A day has 96 quarter hours, and the six asleep hours take four each, leaving 72.
  EXPECT_EQ(day.size(), 96u - 24u);
  EXPECT_EQ(day.front().at, midnight);
  // The end is exclusive here too: the last point is 23:45, not the following midnight.
  EXPECT_EQ(unixOf(day.back().at), monthNowUnix + 43'200 - 900);
  EXPECT_TRUE(f.history.series(Metric::cpu, std::nullopt, midnight, midnight)->empty());
  // An end that never comes is cut, not walked forever.
  const auto endless = *f.history.series(Metric::cpu, std::nullopt, midnight,
                                         core::dateFromReference(std::numeric_limits<double>::infinity()));
  EXPECT_TRUE(endless.empty());
}

TEST(SimulatedThirtyDayHistory, TimeInFrontAndBatteryUse) {
  MonthFixture f;
  const core::Date from = unixDate(monthNowUnix - 43'200);
  const core::Date to = unixDate(monthNowUnix);
  // The expected seconds are 0.42, 0.24, 0.14, 0.08 and 0.05 of 21,600. They add up to 20,088,
  // which is 0.93 of it, and the same 0.93 appears in the totalTime figures below. Apps come
  // largest first, and the third argument caps how many are returned.
  const auto apps = *f.history.timeByApp(from, to, 10);
  const std::vector<std::pair<std::string, double>> expected{{"code", 9'072},
                                                             {"org.mozilla.firefox", 5'184},
                                                             {"org.gnome.Terminal", 3'024},
                                                             {"org.telegram.desktop", 1'728},
                                                             {"org.gnome.Rhythmbox3", 1'080}};
  ASSERT_EQ(apps.size(), expected.size());
  for (std::size_t i = 0; i < apps.size(); ++i) {
    EXPECT_EQ(apps[i].app.id, expected[i].first);
    EXPECT_NEAR(apps[i].value, expected[i].second, 1e-9);
  }
  EXPECT_EQ(apps[3].app.name, "Telegram Desktop");
  EXPECT_EQ(apps[4].app.iconKey, "/usr/share/applications/org.gnome.Rhythmbox3.desktop");
  EXPECT_EQ(f.history.timeByApp(from, to, 2)->size(), 2u);
  EXPECT_TRUE(f.history.timeByApp(from, to, 0)->empty());

  const auto use = *f.history.batteryUse(from, to, 5);
  // Battery use is given as shares, not seconds: 9,072 of 20,088 is about 0.45, and the five
  // shares add up to 1.
  EXPECT_NEAR(use.apps[0].value, 9'072.0 / 20'088, 1e-12);
  EXPECT_NEAR(std::accumulate(use.apps.begin(), use.apps.end(), 0.0,
                              [](double sum, const core::AppTotal& t) { return sum + t.value; }),
              1, 1e-12);
  EXPECT_EQ(use.onBatterySeconds, 19'800);
  EXPECT_EQ(use.drainedPercent, 61);
  EXPECT_TRUE(f.history.batteryUse(from, to, 0)->apps.empty());
  // Two dereferences: the outer for the call's result, the inner for a value that may be absent.
  // 8,400 seconds before noon is 09:40.
  EXPECT_EQ(unixOf(**f.history.onBatterySince(to)), monthNowUnix - 8'400);

  // A week from Monday midnight: every weekday factor once.
  const double week = *f.history.totalTime(from, unixDate(monthNowUnix - 43'200 + 7 * 86'400));
  // The factors run from Sunday to Saturday and add up to 6.45. Each full day gives its factor
  // times six hours times 0.93, so the week comes to 129,567.6 seconds.
  EXPECT_NEAR(week, (0.45 + 1.05 + 1.2 + 0.95 + 1.35 + 0.9 + 0.55) * 6 * 3'600 * 0.93, 1e-6);
  // Sunday evening into Monday morning, six hours each side.
  EXPECT_NEAR(*f.history.totalTime(unixDate(monthNowUnix - 64'800), unixDate(monthNowUnix - 21'600)),
              (0.45 + 1.05) * 0.25 * 6 * 3'600 * 0.93, 1e-6);
  // A reversed range counts as zero instead of giving a negative time.
  EXPECT_EQ(*f.history.totalTime(to, from), 0);

  const auto last = *f.history.lastFrontByApp();
  EXPECT_EQ(unixOf(last.at("org.mozilla.firefox")), monthNowUnix - 60);
  EXPECT_EQ(unixOf(**f.history.firstStart()), monthNowUnix - 2'592'000);
}

TEST(SimulatedThirtyDayHistory, NoTimeInFrontBeforeTheFirstStart) {
  // A year recap asks for months before the 30 days: they had no use.
  MonthFixture f;
  // 2,592,000 seconds is 30 days, the same moment that firstStart reports.
  const double first = monthNowUnix - 2'592'000;  // Saturday 2026-08-22 12:00
  const auto before = unixDate(first - 86'400 * 60);
  EXPECT_EQ(*f.history.totalTime(before, unixDate(first)), 0);
  EXPECT_TRUE(f.history.timeByApp(before, unixDate(first), 10)->empty());
  EXPECT_TRUE(f.history.spans(before, unixDate(first))->empty());
  // Across the first start only the part after it counts: the Saturday's
  // afternoon (factor 0.55), not its morning.
  EXPECT_NEAR(*f.history.totalTime(unixDate(first - 43'200), unixDate(first + 43'200)), 0.55 * 0.5 * 6 * 3'600 * 0.93,
              1e-6);
  // Exact equality is meant: moving the start forward to the first start must leave the very same
  // sum, here 0.55 times half of 21,600 times 0.93, or 5,524.2 seconds.
  EXPECT_EQ(*f.history.totalTime(before, unixDate(first + 43'200)),
            *f.history.totalTime(unixDate(first), unixDate(first + 43'200)));
  EXPECT_EQ(*f.history.timeByApp(before, unixDate(first + 86'400 * 2), 10),
            *f.history.timeByApp(unixDate(first), unixDate(first + 86'400 * 2), 10));
  const auto crossing = *f.history.spans(unixDate(first - 86'400 * 2), unixDate(first + 86'400 * 2));
  ASSERT_FALSE(crossing.empty());
  EXPECT_GE(unixOf(crossing.front().start), first);
}

TEST(SimulatedThirtyDayHistory, FocusStretchesFromNineInTheMorning) {
  MonthFixture f;
  // Weekday 2 for Monday means that weekdays are numbered from Sunday as 1.
  const double midnight = monthNowUnix - 43'200;  // Monday: weekday 2
  const auto day = *f.history.spans(unixDate(midnight), unixDate(midnight + 86'400));
  ASSERT_EQ(day.size(), 8u);
  EXPECT_EQ(day[0].app.id, "code");
  EXPECT_EQ(unixOf(day[0].start), midnight + 32'400);
  // 62 minutes scaled by 0.9 is 3,348 seconds, so the first stretch runs from 09:00:00 to
  // 09:55:48. The next begins four seconds later, whereas ten minutes pass between the third and
  // the fourth.
  EXPECT_NEAR(unixOf(day[0].end) - unixOf(day[0].start), 0.9 * 62 * 60, 1e-6);
  EXPECT_EQ(day[1].app.id, "org.telegram.desktop");
  EXPECT_NEAR(unixOf(day[1].start), unixOf(day[0].end) + 4, 1e-6);
  EXPECT_NEAR(unixOf(day[3].start), unixOf(day[2].end) + 600, 1e-6);
  EXPECT_EQ(day[7].app.id, "code");

  // An end inside the first stretch drops it, but the later ones are tried
  // (and end after `to` too here); a start after it keeps the rest.
  EXPECT_TRUE(f.history.spans(unixDate(midnight), unixDate(midnight + 33'000))->empty());
  const auto late = *f.history.spans(unixDate(midnight + 33'000), unixDate(midnight + 86'400));
  // Stretches are kept or dropped whole, never cut to the range: the first began at 09:00, before
  // the 09:10 start, so seven of the eight remain.
  EXPECT_EQ(late.size(), 7u);
}

TEST(SimulatedThirtyDayHistory, HoursChargersAccessoriesAndNights) {
  MonthFixture f;
  const double midnight = monthNowUnix - 43'200;
  const auto hours = *f.history.hourSamples(unixDate(midnight), unixDate(midnight + 86'400));
  // Hours 7 to 23 make 17 samples. Unlike the metric series, which keeps midnight to 01:00, this
  // list begins at 07:00.
  ASSERT_EQ(hours.size(), 17u);
  EXPECT_EQ(unixOf(hours.front().at), midnight + 7 * 3'600);
  const auto busiest = std::ranges::max_element(hours, {}, &core::HourSample::cpu);
  EXPECT_EQ(unixOf(busiest->at), midnight + 15 * 3'600);
  // Agrees with the 07:10 wake that powerEvents gives below, which leaves 50 minutes of that hour.
  EXPECT_EQ(hours.front().coveredMinutes, 50);

  const auto chargers = *f.history.chargerUses(30);
  // 84 uses in 30 days is 2.8 a day, so days differ in how many they hold. The fixed indexes below
  // depend on this exact clock and on the list running oldest first.
  ASSERT_EQ(chargers.size(), 84u);
  EXPECT_EQ(chargers.back().day, unixDate(midnight));
  EXPECT_EQ(chargers.back().ratingWatts, 67);
  EXPECT_EQ(chargers.back().deliveredSeconds, chargers.back().seconds);
  EXPECT_EQ(chargers[80].condition, (core::ChargeCondition{core::ChargeBand::low, false, false}));
  EXPECT_EQ(chargers[76].ratingWatts, 96);  // one day back
  EXPECT_EQ(chargers[79].condition.band, std::nullopt);
  // No days means no uses, unlike dailyValues, which still gives today for zero or a negative
  // count.
  EXPECT_TRUE(f.history.chargerUses(0)->empty());
  EXPECT_TRUE(f.history.chargerUses(-3)->empty());

  const auto accessories = *f.history.deviceBatteries(0);
  EXPECT_EQ(accessories, *f.history.deviceBatteries(1));
  ASSERT_EQ(accessories.size(), 2u);
  EXPECT_EQ(accessories[0].name, "WH-1000XM5");
  // A day of hourly steps with both ends counted gives 25, so here a point does lie at now itself.
  ASSERT_EQ(accessories[0].points.size(), 25u);
  EXPECT_EQ(unixOf(accessories[0].points.back().at), monthNowUnix);
  EXPECT_NEAR(accessories[0].points[0].percent, 20.8, 1e-9);
  EXPECT_NEAR(accessories[1].points[0].percent, 52.48, 1e-9);

  // Yesterday: asleep at 23:45, awake at 07:10 today.
  const auto night = *f.history.powerEvents(1);
  ASSERT_EQ(night.size(), 2u);
  EXPECT_EQ(unixOf(night[0].at), midnight - 900);
  EXPECT_EQ(night[0].kind, core::PowerEvent::Kind::sleep);
  EXPECT_EQ(unixOf(night[1].at), midnight + 25'800);
  EXPECT_EQ(night[1].reason, "smc.sysState.Wake lid RTP.multi-touch");
  // Before 07:10 the morning's wake has not happened yet.
  SimulatedThirtyDayHistory early(f.apps, unixDate(midnight + 3'600), f.utc, f.clock);
  EXPECT_EQ(early.powerEvents(1)->size(), 1u);
  // The third night back is empty; the fourth has a maintenance wake.
  const auto four = *f.history.powerEvents(4);
  const auto dayStart = [&](double n) { return midnight - n * 86'400; };
  EXPECT_EQ(std::ranges::count_if(four,
                                  [&](const auto& e) {
                                    // Windows run from noon to noon so that an evening's sleep and
                                    // the next morning's wake fall into the same night.
                                    return unixOf(e.at) >= dayStart(3) + 43'200 && unixOf(e.at) < dayStart(2) + 43'200;
                                  }),
            0);
  // Oldest first: four events on the fourth night back, none on the third, then two on each of the
  // last two. Index 1 is therefore the maintenance wake of the oldest night.
  EXPECT_EQ(four.size(), 4u + 2u + 2u);
  EXPECT_EQ(four[1].reason, "rtc maintenance");
  // The range form reads only the nights it needs.
  const auto ranged = *f.history.powerEvents(unixDate(midnight - 43'200), unixDate(monthNowUnix));
  EXPECT_EQ(ranged, night);
}

TEST(SimulatedThirtyDayHistory, RankingsComeFromTheRecordedApps) {
  MonthFixture f;
  core::Snapshot snapshot;
  snapshot.at = unixDate(monthNowUnix);
  for (const auto& [id, cpu] : {std::pair{"a", 30.0}, std::pair{"b", 10.0}}) {
    core::AppAggregate app;
    app.app = core::AppIdentity{id, id, std::nullopt, id, core::AppIdentity::Kind::app};
    app.cpuPercent = cpu;
    snapshot.apps.push_back(app);
  }
  // Recorded into the store, not the history; the history sees it because both hold the same
  // shared pointer.
  f.apps->record(snapshot);
  EXPECT_EQ(*f.history.topApps(Metric::cpu, core::HistoryRange::h24, 5),
            *f.apps->topApps(Metric::cpu, core::HistoryRange::h24, 5));
  const core::Date from = unixDate(monthNowUnix);
  const core::Date to = unixDate(monthNowUnix + 10);
  // A metric named twice counts twice: 30 percent over 10 seconds is 300, and doubled it is 600.
  const auto totals = *f.history.appTotals({Metric::cpu, Metric::cpu}, from, to, 5);
  ASSERT_EQ(totals.size(), 2u);
  EXPECT_EQ(totals[0].app.id, "a");
  EXPECT_EQ(totals[0].value, 600);
  // The apps add up to 40 percent over 10 seconds, or 400, and the whole-system total is 1.2 times
  // that. The per-app totals above carry no such factor.
  EXPECT_EQ(*f.history.total({Metric::cpu}, from, to), 1.2 * 400);
  EXPECT_TRUE(f.history.appTotals({}, from, to, 5)->empty());
  EXPECT_EQ(*f.history.total({}, from, to), 0);
  EXPECT_EQ(*f.history.total(Metric::cpu, core::HistoryRange::h24), 0);
  EXPECT_EQ(f.history.fileSize(), 0u);
}

TEST(SimulatedSleepBlockers, OneMusicBlocker) {
  core::ManualClock clock(unixDate(monthNowUnix));
  const auto blockers = SimulatedSleepBlockers(clock).blockers();
  ASSERT_EQ(blockers.size(), 1u);
  EXPECT_EQ(blockers[0].id, "music");
  EXPECT_EQ(blockers[0].pid, 501);
  EXPECT_EQ(blockers[0].app.bundleID, "org.gnome.Rhythmbox3");
  EXPECT_EQ(blockers[0].reason, "Playing audio");
  // The start is relative to the clock, 30 minutes before its now, so it moves when the clock
  // does.
  EXPECT_EQ(unixOf(*blockers[0].since), monthNowUnix - 1'800);
}

}  // namespace thirty_day_history_tests
}  // namespace ombrelith::simulated

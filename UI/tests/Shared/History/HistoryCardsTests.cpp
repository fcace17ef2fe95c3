/*
 * Checks the history cards from their small text helpers up to whole widgets. Pure functions are
 * called with fixed values, while cards are built on fake stores that return chosen series and
 * record what was asked of them. CardFixture puts a card's background work in a queue, so a test
 * decides when, and in which order, loads finish; a card has no result until its queued work has
 * been run. Several widget tests then read the card through Qt's accessibility interfaces, as a
 * screen reader would, instead of looking at private members.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/SleepBlockers.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertSettings.h"
#include "HistoryFakes.h"
#include "Shared/History/BatteryHealthCard.h"
#include "Shared/History/BusiestHoursCard.h"
#include "Shared/History/ChargingHabitsCard.h"
#include "Shared/History/DiskForecastNote.h"
#include "Shared/History/FlaggedCard.h"
#include "Shared/History/FocusStreaksCard.h"
#include "Shared/History/HeatByAppCard.h"
#include "Shared/History/HistoryDates.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Shared/History/EarlierSlowdowns.h"
#include "UI/Shared/History/SleepCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {
namespace history_cards_tests {

using core::Date;
using core::Metric;
using core::SeriesPoint;
using history_fakes::now;

TEST(FlowLayoutLines, BreakingByWidth) {
  // Ignores the width it is offered, so these children can't shrink and only the line breaking is
  // tested.
  const auto sizes = [](std::vector<QSizeF> all) {
    return [all](int index, double) { return all[static_cast<std::size_t>(index)]; };
  };
  const std::vector<QSizeF> three{{40, 20}, {40, 12}, {40, 20}};
  EXPECT_EQ(flowLines(3, sizes(three), 140, 10).size(), 1u);  // 40 + 10 + 40 + 10 + 40 = 140 fits
  // One unit less than 140 pushes the third child to a second line. The first line is then 40 + 10
  // + 40 = 90 wide and as high as its tallest child, 20.
  const auto two = flowLines(3, sizes(three), 139, 10);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_DOUBLE_EQ(two[0].width, 90);
  EXPECT_DOUBLE_EQ(two[0].height, 20);
  EXPECT_TRUE(flowLines(0, sizes({}), 100, 10).empty());
  // An unbounded width must not break the arithmetic; it simply never wraps.
  EXPECT_EQ(flowLines(3, sizes(three), std::numeric_limits<double>::infinity(), 10).size(), 1u);
  // A child too wide is measured again at the width; still too wide, it stands alone.
  const auto wide = flowLines(
      2, [](int index, double width) { return index == 0 ? QSizeF(width < 0 ? 300 : 250, 10) : QSizeF(20, 10); }, 200,
      10);
  // The first child is 300 wide when asked with a negative width, which means no limit, and 250
  // when offered 200. Both are too wide, so the second child moves to a line of its own.
  ASSERT_EQ(wide.size(), 2u);
  // The line keeps the second measurement, 250, not the 300 measured first.
  EXPECT_DOUBLE_EQ(wide[0].items[0].size.width(), 250);
}

TEST(FlowLayoutWidget, SizeAndPlacement) {
  QWidget box;
  // Giving box as the parent installs the layout on it, so the children added below become
  // children of box, which owns them.
  auto* flow = new FlowLayout(10, 6, &box);
  for (int i = 0; i < 3; ++i) {
    auto* child = new QWidget;
    // The middle child is lower than its neighbours, which makes the centring visible at the end
    // of the test.
    child->setFixedSize(40, i == 1 ? 12 : 20);
    flow->addWidget(child);
  }
  // A width of -1 means no limit: three times 40 and two gaps of 10 make 140.
  EXPECT_EQ(flow->sizeFor(-1), QSizeF(140, 20));
  // At 139 the third child wraps, so the height is 20 + 6 + 20 = 46 and the width is that of the
  // longer line, 90.
  EXPECT_EQ(flow->sizeFor(139), QSizeF(90, 46));  // two lines and one line gap
  flow->setGeometry(QRect(0, 0, 140, 20));
  // (20 - 12) / 2 = 4.
  EXPECT_EQ(flow->itemAt(1)->geometry().top(), 4);  // centred on its line
}

TEST(HistoryCardTexts, ForecastLookBackAndBuckets) {
  EXPECT_EQ(DiskForecastNote::forecastText(std::nullopt), "");
  EXPECT_EQ(DiskForecastNote::forecastText(0.4), "Full within a day at this rate");
  // 21 days read as weeks, 21 / 7 = 3, while the 5 days below stay days.
  EXPECT_EQ(DiskForecastNote::forecastText(21), "Full in about 3 weeks at this rate");
  EXPECT_EQ(DiskForecastNote::forecastText(5), "Full in about 5 days at this rate");

  // The look back is four weeks, or the retention when that is shorter: 365 days are cut to 28,
  // and 7 stay 7.
  EXPECT_EQ(fourWeeksBack(now, 365), now - std::chrono::hours(24 * 28));
  EXPECT_EQ(fourWeeksBack(now, 7), now - std::chrono::hours(24 * 7));

  // Points start at now and run forward, step seconds apart.
  const auto spaced = [](double step, int count) {
    std::vector<SeriesPoint> points;
    for (int i = 0; i < count; ++i) points.push_back({now + std::chrono::duration<double>(step * i), 50, 50});
    return points;
  };
  EXPECT_EQ(ChargingHabitsCard::bucketGaps(spaced(3600, 30)), 3600);
  EXPECT_EQ(ChargingHabitsCard::bucketGaps(spaced(900, 5)), 900);
  // One point has no gap to measure, so the result is the default of 900 seconds.
  EXPECT_EQ(ChargingHabitsCard::bucketGaps(spaced(3600, 1)), 900);
  auto twice = spaced(3600, 5);
  twice[2].at = twice[1].at;  // two points at one time
  // The gaps are now 3600, 0, 7200 and 3600. The zero isn't skipped in favour of the next
  // shortest, which would give 3600; the default is used instead.
  EXPECT_EQ(ChargingHabitsCard::bucketGaps(twice), 900);
  auto shortGap = spaced(3600, 5);
  shortGap[3].at = shortGap[2].at + std::chrono::seconds(60);
  // The gaps are 3600, 3600, 60 and 7140, and the shortest one wins however rare it is.
  EXPECT_EQ(ChargingHabitsCard::bucketGaps(shortGap), 60);
}

TEST(HistoryCardTexts, StreaksHoursAndBattery) {
  EXPECT_EQ(FocusStreaksCard::streakLength(45), "45s");
  // 90 seconds are 1.5 minutes and round to 2, while 80 are 1.33 and round to 1. Below a minute
  // the seconds are shown, unlike in durationText, which never goes under 1m.
  EXPECT_EQ(FocusStreaksCard::streakLength(90), "2m");  // the nearest minute, a half rounding up
  EXPECT_EQ(FocusStreaksCard::streakLength(80), "1m");
  EXPECT_EQ(HistoryTexts::durationText(20), "1m");  // never below a minute
  // 8,100 seconds are two hours (7,200) and 15 minutes (900).
  EXPECT_EQ(HistoryTexts::durationText(8'100), "2h 15m");
  // The space before PM is a narrow one that doesn't break, so a comparison with an ordinary space
  // would fail.
  EXPECT_EQ(HistoryTexts::hourLabel(15), "3\u202fPM");

  // An idle square keeps a faint fill of 0.14 so that it stays visible; with the flag set the
  // floor is 0.3.
  EXPECT_DOUBLE_EQ(BusiestHoursCard::opacity(0, 50, false), 0.14);
  EXPECT_DOUBLE_EQ(BusiestHoursCard::opacity(50, 50, false), 1);
  EXPECT_DOUBLE_EQ(BusiestHoursCard::opacity(0, 0.5, true), 0.3);
  // With a peak of 0.5 the value is still divided by 1, giving 0.14 + 0.43 = 0.57. Otherwise an
  // almost idle week would show its top square at full strength.
  EXPECT_NEAR(BusiestHoursCard::opacity(0.5, 0.5, false), 0.14 + 0.5 * 0.86, 1e-12);  // the peak is at least 1
  core::BusiestHours hours;
  // Weekday 2 is Monday and hour 15 is 3 PM; 600 recorded minutes read as 10h below.
  hours.cells = {{2, 15, 61.2, 600, 10}};
  EXPECT_EQ(BusiestHoursCard::summary(hours, std::nullopt),
            std::vector<std::string>{"A week of history is needed to say when your computer works hardest."});
  // A chosen square is described even while the week as a whole has no hardest hour yet.
  EXPECT_EQ(BusiestHoursCard::summary(hours, hours.cells[0]),
            std::vector<std::string>{"Monday around 3\u202fPM: 61% on average, from 10h recorded."});
  hours.hardest = hours.cells[0];
  EXPECT_EQ(BusiestHoursCard::summary(hours, std::nullopt).size(), 1u);

  const core::LocalCalendar utc("UTC");
  std::vector<core::BatteryDay> days;
  EXPECT_EQ(BatteryHealthCard::caption(days, utc), "Max capacity over time");
  // Without any rows the count is an en dash rather than a zero, which would read as a real value.
  EXPECT_EQ(BatteryHealthCard::cycleCount(days), "\u2013");
  EXPECT_EQ(BatteryHealthCard::dailyOnBattery(days), "0s");
  // 45 days from 1 January. The first has no capacity, the others fall by 0.1 a day, and only the
  // first 15 days have 600 minutes on battery instead of 60.
  for (int i = 0; i < 45; ++i)
    days.push_back({utc.addingDays(utc.date(2026, 1, 1), i), i == 0 ? std::nullopt : std::optional(99.0 - i * 0.1),
                    std::optional<std::int64_t>(100 + i), i < 15 ? 600.0 : 60.0});
  // The latest value is 99 - 4.4 = 94.6, shown as 95. The comparison starts at the first day that
  // has a capacity, 2 January with 98.9, not at the first row.
  EXPECT_EQ(BatteryHealthCard::caption(days, utc), "Max capacity 95% · 99% on Jan 2, 2026");
  // The last 30 rows hold 60 minutes each, so the average is 1h; over all 45 rows it would be 4h.
  EXPECT_EQ(BatteryHealthCard::dailyOnBattery(days), "1h");  // the last 30 rows only
  // Only the newest row counts: earlier rows still have a cycle count, but an older number isn't
  // shown as the current one.
  days.back().cycleCount.reset();
  EXPECT_EQ(BatteryHealthCard::cycleCount(days), "\u2013");
  // Without a forecast the capacity picks the sentence: 99.6 counts as full, 90 asks for more
  // readings.
  EXPECT_EQ(BatteryHealthCard::forecastText(std::nullopt, 99.6), "No wear yet: still at full capacity.");
  EXPECT_EQ(BatteryHealthCard::forecastText(std::nullopt, 90), "A forecast appears after a few weeks of readings.");
  // Part of a month counts as a whole one, so 13.2 becomes 14. Longer forecasts switch to years,
  // 30 / 12 = 2.5 reading as 3.
  EXPECT_EQ(BatteryHealthCard::forecastText(13.2, 90), "About 14 months to 80% at this rate");
  EXPECT_EQ(BatteryHealthCard::forecastText(30, 90), "About 3 years to 80% at this rate");
}

// Builds a report from the few fields the filter looks at; the path is made from the id and no
// file is created there.
core::MacReport report(std::string id, core::MacReport::Kind kind, std::string process, std::int64_t hoursAgo) {
  core::MacReport r;
  r.id = id;
  r.path = "/tmp/" + id;
  r.at = now - std::chrono::hours(hoursAgo);
  r.kind = std::move(kind);
  r.process = std::move(process);
  return r;
}

TEST(FlaggedReports, RoutineReportsAreLeftOut) {
  using R = core::MacReport;
  // A disk write report is kept for its total or for its rate. b spreads its 9 GB over a day, only
  // about 0.1 MB a second, and stays for the total; c wrote just 3 GB but at 3 MB a second. With
  // zero seconds there is no rate, so the total alone decides.
  const std::vector<R> all{
      report("a", R::DiskWrites{2e9, 3'600}, "a", 1),   // 2 GB over an hour: routine
      report("b", R::DiskWrites{9e9, 86'400}, "b", 2),  // 9 GB: kept
      report("c", R::DiskWrites{3e9, 1'000}, "c", 3),   // 3 MB a second: kept
      report("d", R::DiskWrites{3e9, 10'000}, "d", 4),  // 0.3 MB a second: routine
      report("e", R::DiskWrites{9e9, 0}, "e", 5),       // 9 GB over no time: kept
      report("f", R::DiskWrites{3e9, 0}, "f", 6),       // under 8 GB over no time: routine
      report("g", R::CPU{100, 200}, "g", 7),            // seen once: routine
      report("h", R::Panic{"panic(cpu 0)"}, "", 8),
  };
  std::vector<std::string> ids;
  for (const auto& kept : FlaggedCard::kept(all)) ids.push_back(kept.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "e", "h"}));
}

TEST(FlaggedReports, BusiestAppsAroundTheLastMinuteBeforeAPanic) {
  // Returns the points the test sets and remembers the two time windows it was asked for, which
  // are what this test is about.
  struct Around final : ombrelith::testing::EmptyDailyHistory {
    std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                     Date from, Date to) override {
      asked = {from, to};
      return points;
    }
    std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric, Date from, Date to,
                                                                         int limit) override {
      window = {from, to};
      // The card may ask for no more than three names; the check sits here because the limit never
      // leaves this call.
      EXPECT_EQ(limit, 3);
      return std::vector<core::AppTotal>{{{"x", "Xcode"}, 50}};
    }
    std::vector<SeriesPoint> points;
    std::pair<Date, Date> asked, window;
  } store;
  const Date panic = now;
  // The later point, five minutes before the panic, becomes the anchor. The gap between it and the
  // panic is time in which nothing was recorded.
  store.points = {{panic - std::chrono::minutes(30), 10, 10}, {panic - std::chrono::minutes(5), 90, 90}};
  EXPECT_EQ(FlaggedCard::busiestBefore(store, panic), std::vector<std::string>{"Xcode"});
  // The search for the last recorded point goes back six hours.
  EXPECT_EQ(store.asked.first, panic - std::chrono::hours(6));
  const Date anchor = panic - std::chrono::minutes(5);
  // Ten minutes before the anchor to one minute after it. The extra minute keeps the anchor's own
  // minute inside the window.
  EXPECT_EQ(store.window, (std::pair{anchor - std::chrono::minutes(10), anchor + std::chrono::minutes(1)}));
  store.points.clear();  // nothing recorded: the window sits around the panic itself
  // The names returned don't matter here, only the window left in the store.
  FlaggedCard::busiestBefore(store, panic);
  EXPECT_EQ(store.window.first, panic - std::chrono::minutes(10));
}

TEST(FlaggedReports, OnlyPlainFilesOpen) {
  ombrelith::testing::TestFolder folder;
  const auto plain = folder / "report.ips";
  // The temporary stream closes at the end of the statement, so the file exists before its
  // permissions are set.
  std::ofstream(plain) << "{}";
  std::filesystem::permissions(plain, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto runnable = folder / "run.sh";
  std::ofstream(runnable) << "#!/bin/sh";
  // owner_all includes the execute bit, the one difference from the plain file that matters here.
  std::filesystem::permissions(runnable, std::filesystem::perms::owner_all);
  const auto link = folder / "link.ips";
  // The link leads to the file that may be opened and is still refused, so the check has to look
  // at the link itself and not at its target.
  std::filesystem::create_symlink(plain, link);
  EXPECT_TRUE(FlaggedCard::canOpen(plain));
  EXPECT_FALSE(FlaggedCard::canOpen(runnable));
  EXPECT_FALSE(FlaggedCard::canOpen(link));
  // A folder and a missing path both give false; neither may throw.
  EXPECT_FALSE(FlaggedCard::canOpen(folder.path()));
  EXPECT_FALSE(FlaggedCard::canOpen(folder / "missing"));
}

// A daily store whose reads a test can hold back, to answer a load late.
class HeldDaily final : public ombrelith::testing::EmptyDailyHistory {
 public:
  std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric metric, const std::optional<std::string>&,
                                                                   Date from, Date) override {
    // Counted before the metric is looked at, so reads that return nothing count as well.
    ++reads;
    starts.push_back(from);
    // Only temperature and battery level have points, and both return the same number, taken from
    // temperature.
    if (metric != Metric::cpuTemperature && metric != Metric::batteryLevel) return std::vector<SeriesPoint>{};
    std::vector<SeriesPoint> points;
    // Points run backwards from now in steps of 15 minutes, the newest first.
    for (int i = 0; i < pointCount; ++i)
      points.push_back({now - std::chrono::minutes(15 * (i + 1)), temperature, temperature});
    return points;
  }
  // 400 quarter hours are 100 hours, a little over four days. The test lowers this to 100, or 25
  // hours, to fall short of the three days a result needs.
  int pointCount = 400;
  // Read when a load runs, not when it is queued, so a test can change it between two loads to
  // tell their answers apart.
  double temperature = 40;
  int reads = 0;
  // The start of every read, used to check that none goes back further than the retention.
  std::vector<Date> starts;
};

// Gives each test its own preferences file, simulated services and a hand-driven work queue.
// Members are built in the order written, so folder must stay before prefs, and metrics,
// devServers and prefs before hub, which is built from them.
struct CardFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<LiveMetrics> metrics =
      std::make_shared<LiveMetrics>(std::make_shared<simulated::SimulatedSnapshotSource>(), true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  AppServices hub{metrics,
                  std::make_shared<history_fakes::BareHistory>(),
                  std::make_shared<simulated::SimulatedAlertStateStore>(),
                  core::AlertSettings::defaults(),
                  devServers,
                  devServers,
                  [](const core::AlertSettings&) {},
                  prefs};
  // Work handed to the runner waits here, oldest first, until a test calls run with its index.
  std::deque<std::function<void()>> pending;
  CardFixture() {
    // Replaces the hub's runner, so nothing loads by itself; a card built later only adds to the
    // queue.
    hub.setRunner([this](std::function<void()> work) { pending.push_back(std::move(work)); });
  }
  // Takes the work out of the queue before calling it, because the work may queue more and shift
  // what the index points to. Later items move down by one, so the old load at index 0 keeps its
  // place when index 1 is run.
  void run(std::size_t index) {
    auto work = std::move(pending[index]);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
    work();
    // Results come back through the event loop, and handling one event can post another, hence
    // several rounds.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(CardFixture, HeatAndChargingDropASupersededLoadAndStayInsideTheRetention) {
  auto store = std::make_shared<HeldDaily>();
  (void)prefs.setInteger("historyRetentionDays", 7);
  // Building the card queues its first load, and the generation bump below queues a second without
  // removing the first.
  HeatByAppCard heat(store, hub.pageServices(), prefs);
  ASSERT_EQ(pending.size(), 1u);
  hub.bumpHistoryGeneration();  // say the history was erased meanwhile
  ASSERT_EQ(pending.size(), 2u);
  // Set before the newer load runs, so that load sees 60 while the older one will see 40.
  store->temperature = 60;
  run(1);  // the new load answers first
  // Two levels: the outer optional says that a load has answered, the inner one that there was
  // enough history for a result.
  ASSERT_TRUE(heat.result().has_value());
  ASSERT_TRUE(heat.result()->has_value());
  EXPECT_FALSE((*heat.result())->staysCool());
  store->temperature = 40;
  run(0);  // the old load answers late: dropped
  // The late load read 40, so its answer comes from other data than the one shown. The result must
  // still be that of the newer load.
  EXPECT_FALSE((*heat.result())->staysCool());
  for (const auto start : store->starts)  // a 7-day retention: no read reaches past it
    EXPECT_GE(start, core::ReferenceClock::now() - std::chrono::hours(24 * 7 + 1));

  store->pointCount = 100;  // under three days: one read, no result
  store->reads = 0;
  hub.bumpHistoryGeneration();
  run(0);
  // A single read shows that the card stops at the temperatures when they are too few, without
  // going on to ask about apps.
  EXPECT_EQ(store->reads, 1);
  // The load has answered, but with no result, which is what makes the card ask for more history
  // instead of still waiting.
  EXPECT_FALSE(heat.result()->has_value());
  EXPECT_EQ(HeatByAppCard::texts(*heat.result(), prefs),
            std::vector<std::string>{"A few days of history are needed to tell which apps keep your computer warm."});

  ChargingHabitsCard charging(store, hub.pageServices(), prefs);
  store->reads = 0;
  // The charging card was built last, so its load is the last in the queue.
  run(pending.size() - 1);
  EXPECT_EQ(store->reads, 3);  // level, on battery, temperature
  ASSERT_TRUE(charging.habits().has_value());
}

TEST(ChargingAdvice, SentencesAndSymbols) {
  using H = core::ChargingHabits;
  // rfind with position 0 can only match at the start, so this checks how the sentence opens and
  // leaves the advice after it free to change. 14.4 hours read as 14h.
  EXPECT_EQ(
      ChargingHabitsCard::adviceText(H::SitsAtFull{14.4}).rfind("It sat plugged in at full charge about 14h a day.", 0),
      0u);
  EXPECT_EQ(ChargingHabitsCard::adviceText(H::ChargesWarm{0.35}).rfind("35% of its charging", 0), 0u);
  EXPECT_EQ(ChargingHabitsCard::adviceText(H::RunsLow{5}).rfind("It ran down under 10% 5 times in 4 weeks.", 0), 0u);
  EXPECT_EQ(ChargingHabitsCard::adviceSymbol(H::Fine{}), "checkmark.circle");
  EXPECT_EQ(ChargingHabitsCard::adviceSymbol(H::RunsLow{5}), "battery.25percent");
}

TEST(EarlierSlowdownTexts, WhenAndAlso) {
  const core::LocalCalendar utc("UTC");
  using Cause = core::SlowSpell::Cause;
  // Heat is listed last on purpose: the first cause is the title of the row, and the other two go
  // into the "Also" text.
  const core::SlowSpell spell{
      utc.date(2026, 3, 4, 14, 10), utc.date(2026, 3, 4, 14, 45), {Cause::cpu, Cause::memory, Cause::heat}, 95, 85};
  // The fixed now falls on 4 March 2026, so this is today. Both times are in the afternoon, so PM
  // is written once, and 2:10 to 2:45 makes 35 minutes.
  EXPECT_EQ(EarlierSlowdownsSection::whenText(spell, now, utc), "Today, 2:10\u2009\u2013\u20092:45\u202fPM · 35m");
  auto earlier = spell;
  earlier.start = utc.date(2026, 3, 2, 14, 10);
  earlier.end = utc.date(2026, 3, 2, 14, 45);
  // Two days earlier is still within the week, so the weekday is named instead of a date.
  EXPECT_EQ(EarlierSlowdownsSection::whenText(earlier, now, utc), "Monday, 2:10\u2009\u2013\u20092:45\u202fPM · 35m");
  EXPECT_EQ(EarlierSlowdownsSection::alsoText(spell), "Also: memory ran short and throttled for heat");
  // A single cause is already the title, so there is nothing to add.
  EXPECT_EQ(EarlierSlowdownsSection::alsoText({spell.start, spell.end, {Cause::heat}, 0, 0}), "");
  EXPECT_EQ(title(Cause::heat), "Slowed down to stay cool");
}

TEST_F(CardFixture, EachDayOfTheSleepWeekReadsAsOneItemWithTheDayAndTheTimeAsleepInWords) {
  // Hands out the same events whatever start it is asked for, and ignores saves.
  struct Events final : core::PowerEventStore {
    std::vector<core::PowerEvent> events;
    std::expected<void, core::StoreError> savePowerEvent(const core::PowerEvent&) override { return {}; }
    std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(std::int64_t) override { return events; }
  };
  struct NoBlockers final : core::SleepBlockerSource {
    std::vector<core::SleepBlocker> blockers() override { return {}; }
  };
  // The card groups by the machine's own calendar, so the events have to be placed in that
  // calendar too, or the sleep could fall on another day.
  const auto calendar = core::LocalCalendar::current();
  const Date yesterday = calendar.addingDays(calendar.startOfDay(core::ReferenceClock::now()), -1);
  auto store = std::make_shared<Events>();
  // Asleep from one hour after midnight to 8 hours 32 minutes after it, all within yesterday: 7
  // hours and 32 minutes.
  store->events = {
      {yesterday + std::chrono::hours(1), core::PowerEvent::Kind::sleep, std::nullopt},
      {yesterday + std::chrono::hours(8) + std::chrono::minutes(32), core::PowerEvent::Kind::wake, std::nullopt}};
  SleepCard card(store, std::make_shared<NoBlockers>(), nullptr, hub.pageServices());
  card.resize(600, 500);
  card.show();
  while (!pending.empty()) run(0);
  std::vector<std::pair<std::string, std::string>> days;
  for (auto* widget : card.findChildren<QWidget*>()) {
    auto* accessible = QAccessible::queryAccessibleInterface(widget);
    // The day rows are the only list items looked for; labels and containers have other roles and
    // are passed over.
    if (accessible->role() != QAccessible::ListItem) continue;
    EXPECT_EQ(accessible->childCount(), 0);  // the row's parts are not read one by one
    days.emplace_back(accessible->text(QAccessible::Name).toStdString(),
                      accessible->text(QAccessible::Value).toStdString());
  }
  // One row for each day, oldest first, so index 5 is yesterday and index 6 is today.
  ASSERT_EQ(days.size(), 7u);
  EXPECT_EQ(days[5].first, HistoryDates::skeleton(yesterday, calendar, u"EEEEMMMd"));
  EXPECT_EQ(days[5].second, "7 hours, 32 minutes");
  EXPECT_EQ(days[6].second, "");  // nothing asleep today
  // The hour axis below the rows is only for the eye.
  for (auto* label : card.findChildren<QLabel*>()) {
    // The axis label is found by its text, the hour 6, since it has no other mark.
    if (label->text().toStdString() == HistoryTexts::hourLabel(6)) {
      EXPECT_EQ(QAccessible::queryAccessibleInterface(label)->role(), QAccessible::Whitespace);
    }
  }
  // An hour past the day's end is its start again.
  EXPECT_EQ(HistoryTexts::hourLabel(24), HistoryTexts::hourLabel(0));
  // Hours wrap in both directions: 24 becomes 0 and -1 becomes 23.
  EXPECT_EQ(HistoryTexts::hourLabel(-1), HistoryTexts::hourLabel(23));
}

TEST(EarlierSlowdownRows, AppButtonsShowTheAppsIconBesideItsNameAndTheCauseSymbolIsDecoration) {
  const core::LocalCalendar utc("UTC");
  // The spell has no causes, so the row has to choose its symbol without one.
  const core::SlowSpell spell{utc.date(2026, 3, 4, 14, 10), utc.date(2026, 3, 4, 14, 45), {}, 95, 85};
  // One row with one app, so exactly one button and one cause symbol are expected.
  EarlierSlowdownsSection section(
      {{spell, {core::AppIdentity::system()}}}, [](const core::AppIdentity&) {}, utc, now);
  const auto buttons = section.findChildren<QPushButton*>();
  ASSERT_EQ(buttons.size(), 1);
  EXPECT_EQ(buttons[0]->text().toStdString(), core::AppIdentity::system().name);
  EXPECT_EQ(buttons[0]->iconSize(), QSize(16, 16));
  const QImage drawn = buttons[0]->icon().pixmap(16, 16).toImage();
  // The icon size alone would also be right for a blank picture, so at least one pixel must not be
  // fully transparent.
  bool anyInk = false;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x) anyInk = anyInk || qAlpha(drawn.pixel(x, y)) > 0;
  EXPECT_TRUE(anyInk);
  // The cause's symbol says nothing its title does not.
  int decorations = 0;
  // Only labels with a picture are looked at. The comparison adds 1 when such a label has the
  // whitespace role, which a screen reader skips.
  for (auto* label : section.findChildren<QLabel*>())
    if (!label->pixmap().isNull())
      decorations += QAccessible::queryAccessibleInterface(label)->role() == QAccessible::Whitespace;
  EXPECT_EQ(decorations, 1);
}

TEST(EarlierSlowdownLoad, AStoreWithoutSpansGivesTheDaysLastFourOldestFirst) {
  // Overrides only the series read by range and answers only for the processor, so the slow
  // stretches have to be worked out from these points.
  struct Busy final : history_fakes::BareHistory {
    std::expected<std::vector<SeriesPoint>, core::StoreError> series(Metric metric, const std::optional<std::string>&,
                                                                     core::HistoryRange) override {
      std::vector<SeriesPoint> points;
      if (metric != Metric::cpu) return points;
      for (int spell = 0; spell < 6; ++spell)  // six slow stretches of five minutes, an hour apart
        for (int minute = 0; minute < 5; ++minute)
          points.push_back({now - std::chrono::hours(6 - spell) + std::chrono::minutes(minute), 95, 99});
      return points;
    }
  } store;
  const auto found = EarlierSlowdown::recent(store, now);
  // Six stretches begin 6 to 1 hours before now; the limit keeps the latest four, from 4 hours
  // back to 1.
  ASSERT_EQ(found.size(), 4u);
  // The latest are chosen, but they are listed in the order they happened.
  EXPECT_LT(found[0].spell.start, found[3].spell.start);
  EXPECT_TRUE(found[0].apps.empty());
}

// The drawn charts below a widget, as a reader finds them.
std::vector<QAccessibleInterface*> chartsIn(QWidget& within) {
  // The interfaces belong to Qt and must not be deleted here; they are of use only while their
  // widgets live.
  std::vector<QAccessibleInterface*> charts;
  for (auto* widget : within.findChildren<QWidget*>())
    if (auto* accessible = QAccessible::queryAccessibleInterface(widget);
        accessible && accessible->role() == QAccessible::Chart)
      charts.push_back(accessible);
  return charts;
}

TEST_F(CardFixture, EachBusiestHoursSquareReadsItsWeekdayHourAndPercent) {
  struct Rhythm final : core::HourRhythmStore {
    std::expected<std::vector<core::HourSample>, core::StoreError> hourSamples(Date, Date to) override {
      // The samples lie 25 hours apart, so they fall into two different weekday and hour slots
      // whenever the test runs. One is a normal load, the other is under half a percent.
      return std::vector<core::HourSample>{{to - std::chrono::hours(30), 61.2, 60},
                                           {to - std::chrono::hours(5), 0.3, 60}};
    }
  };
  BusiestHoursCard card(std::make_shared<Rhythm>(), hub.pageServices());
  card.resize(700, 400);
  card.show();
  while (!pending.empty()) run(0);
  ASSERT_TRUE(card.hours());
  ASSERT_EQ(card.hours()->cells.size(), 2u);
  const auto charts = chartsIn(card);
  ASSERT_EQ(charts.size(), 1u);
  EXPECT_EQ(charts[0]->text(QAccessible::Name).toStdString(), "Busiest hours");
  // Only squares with data are children of the chart; the empty slots of the week aren't read out.
  ASSERT_EQ(charts[0]->childCount(), 2);
  std::map<std::string, std::string> read;
  for (int i = 0; i < charts[0]->childCount(); ++i) {
    auto* square = charts[0]->child(i);
    EXPECT_EQ(square->role(), QAccessible::Cell);
    // A reader needs the square's place on screen to put its focus there.
    EXPECT_FALSE(square->rect().isEmpty());
    // Keyed by name, so the check below doesn't depend on the order of the squares.
    read[square->text(QAccessible::Name).toStdString()] = square->text(QAccessible::Value).toStdString();
  }
  for (const auto& cell : card.hours()->cells) {
    const auto name =
        HistoryDates::weekdayName(static_cast<int>(cell.weekday), true) + " " + HistoryTexts::hourLabel(cell.hour);
    // Checked first, because read[name] would add an empty entry for a missing name and hide the
    // real cause of the failure.
    ASSERT_TRUE(read.contains(name)) << name;
    // Whole percents; a slot below half a percent reads as less than one.
    EXPECT_EQ(read[name], core::Formatters::percent(cell.average, 0));
  }
  // The loop uses the same formatter as its expectation, so this also pins one written value: 61.2
  // reads as 61%.
  EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const auto& entry) { return entry.second == "61%"; }));
}

}  // namespace history_cards_tests
}  // namespace ombrelith::ui

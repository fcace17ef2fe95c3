/*
 * Checks how a month or year recap is put together from recorded history, and the rules by which
 * the Looking Back card picks, steps through and words its periods. The loader tests fill a
 * Recorded, load a recap at a fixed moment and compare both the figures and the log of reads. The
 * card tests call static rules directly with hand-made recaps, so they need no store or window.
 * Dates go through one Berlin calendar, which brings days of 23 and 25 hours into play.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "RecapFakes.h"
#include "UI/Shared/Recaps/LookingBackCard.h"
#include "UI/Shared/Recaps/RecapLoader.h"

namespace ombrelith::ui {
namespace recap_loader_tests {

using namespace recap_fakes;
using Span = core::PeriodRecap::Span;

// Handed to the calls that need a calendar, so expected dates do not depend on the time zone of
// the computer running the tests.
const core::LocalCalendar berlin("Europe/Berlin");

core::Date local(int y, int m, int d, int h = 0, int min = 0) { return berlin.date(y, m, d, h, min); }
// Adds elapsed seconds, not calendar time: 86,400 seconds after midnight of a 23-hour day is one
// o'clock in the morning two dates on from the day before, not midnight.
core::Date plus(core::Date date, double seconds) { return core::dateFromReference(at(date) + seconds); }

// Without a second argument there is no crash source at all, which is how the fixture below loads
// its recaps.
DayStorySources sourcesOf(std::shared_ptr<core::HistoryStore> history,
                          std::shared_ptr<core::CrashReportSource> crashes = nullptr) {
  DayStorySources sources;
  sources.history = std::move(history);
  sources.crashReports = std::move(crashes);
  sources.versions = nullptr;  // every identified crash counts
  return sources;
}

core::CrashReport crash(core::Date when, bool hang = false) {
  core::CrashReport report;
  // The id comes from the time, so two reports made for the same instant would share one id.
  report.id = std::to_string(at(when));
  report.at = when;
  report.appName = "Text Editor";
  report.bundleID = "org.gnome.TextEditor";
  report.kind = hang ? core::CrashReport::Kind::hang : core::CrashReport::Kind::crash;
  return report;
}

TEST(RecapLoader, AStoreWithoutViewsStillGivesAWholeRecapAndAMonthCountsCrashes) {
  Recorded recorded;
  auto crashes = std::make_shared<ListedCrashes>();
  const auto now = local(2026, 10, 20, 12);
  // The first crash lies exactly on the month's start and counts. The others test the two ways
  // out: a hang inside the month, and a crash one hour before it begins.
  crashes->list = {crash(local(2026, 10, 1)), crash(local(2026, 10, 3), true), crash(local(2026, 9, 30, 23))};
  const auto month = RecapLoader::load(sourcesOf(std::make_shared<BareHistory>(recorded), crashes), Span::month,
                                       local(2026, 10, 5), now, berlin);
  EXPECT_EQ(month.span, Span::month);
  // The month is still running, so its interval ends at `now` and not on November 1.
  EXPECT_EQ(month.interval, (core::DateInterval{local(2026, 10, 1), now}));
  EXPECT_EQ(month.activeSeconds, 0);
  EXPECT_EQ(month.agentSeconds, 0);
  EXPECT_EQ(month.slowdowns, 0);
  EXPECT_EQ(month.dataBytes, 0);
  EXPECT_EQ(month.writtenBytes, 0);
  EXPECT_EQ(month.notes, 0);
  EXPECT_TRUE(month.busiestDays.empty() && month.topApps.empty() && month.came.empty() && month.went.empty());
  EXPECT_FALSE(month.previousActiveSeconds || month.busiestMonth || month.topAgentProject || month.recordingSince);
  EXPECT_EQ(month.crashes, 1);  // the hang and September's crash are not counted
  // One crash was counted, yet the recap is still empty: a crash alone does not fill it.
  EXPECT_TRUE(month.isEmpty());
  EXPECT_TRUE(recorded.calls.empty());

  // A year asks no crash source and has no count.
  const auto year = RecapLoader::load(sourcesOf(std::make_shared<BareHistory>(recorded), crashes), Span::year,
                                      local(2026, 10, 5), now, berlin);
  EXPECT_FALSE(year.crashes);
  // The single question is the one from the month's load above.
  EXPECT_EQ(crashes->asked.size(), 1u);
}

// Loads recaps at one fixed moment, noon on October 20, 2026, from a store with the full set of
// views.
struct RecapFixture : ::testing::Test {
  Recorded recorded;
  // Declared after the record it refers to, so it is built later and destroyed earlier. Swapping
  // the two would hand the views a record that does not exist yet.
  std::shared_ptr<FullHistory> history = std::make_shared<FullHistory>(recorded);
  core::Date now = local(2026, 10, 20, 12);

  void inFront(const std::string& id, core::Date start, double seconds) {
    recorded.front.push_back({app(id), start, plus(start, seconds)});
  }
  // Reads whatever the record holds at the time of the call. The log keeps growing over several
  // loads unless the test resets the record.
  core::PeriodRecap load(Span span, core::Date anchor) {
    return RecapLoader::load(sourcesOf(history), span, anchor, now, berlin);
  }
};

TEST_F(RecapFixture, ReadsInOrderAndShapesTheLists) {
  // Recording since August: September is the month before.
  inFront("old", local(2026, 8, 10, 9), 4'000);
  // Exactly one hour, the least that still puts an app among those that went; the next one is a
  // second short.
  inFront("gone", local(2026, 9, 10, 9), 3'600);
  inFront("short", local(2026, 9, 11, 9), 3'599);
  const char* seven[] = {"a", "b", "c", "d", "e", "f", "g"};
  // One app a day from October 2 to 8, each 100 seconds shorter than the one before. That makes
  // the order of apps and of busiest days unambiguous.
  for (int i = 0; i < 7; ++i) inFront(seven[i], local(2026, 10, 2 + i, 9), 7'000 - i * 100.0);
  inFront("a", local(2026, 10, 12, 9), 1'000);
  // Two agents work in the same slot at 9:00, and one goes on at 9:15. The second has no project.
  recorded.agents = {{local(2026, 10, 2, 9), "claude", "ombrelith", 15},
                     {local(2026, 10, 2, 9), "codex", "", 10},
                     {local(2026, 10, 2, 9, 15), "claude", "ombrelith", 5}};
  recorded.notes = {{core::UUID::random(), local(2026, 10, 3), "x"}, {core::UUID::random(), local(2026, 9, 3), "y"}};
  recorded.totals = {{Metric::netIn, 100}, {Metric::netOut, 20}, {Metric::diskWrite, 7}};

  const auto recap = load(Span::month, local(2026, 10, 5));
  // Seven times 7,000 less 100 × (0 + 1 + … + 6) = 2,100 gives 46,900; the second stretch of "a"
  // brings it to 47,900.
  EXPECT_EQ(recap.activeSeconds, 7 * 7'000 - 2'100 + 1'000);
  // Both September apps count here, including the one too short for the list of apps that went.
  // August's 4,000 seconds do not.
  EXPECT_EQ(recap.previousActiveSeconds, 3'600 + 3'599);
  ASSERT_EQ(recap.topApps.size(), 5u);
  EXPECT_EQ(recap.topApps[0].app.id, "a");
  EXPECT_EQ(recap.came.size(), 5u);  // all seven are new; five are kept
  ASSERT_EQ(recap.went.size(), 1u);  // "short" has under an hour
  EXPECT_EQ(recap.went[0].app.id, "gone");
  // Eight days have use, and the list stops at three.
  ASSERT_EQ(recap.busiestDays.size(), 3u);
  EXPECT_EQ(recap.busiestDays[0].day, local(2026, 10, 2));
  // 15 + 5 minutes. The 10 minutes of the other agent fall in the same 9:00 slot and add nothing;
  // a plain sum would give 30.
  EXPECT_EQ(recap.agentSeconds, 20 * 60);
  EXPECT_EQ(recap.topAgentProject, "ombrelith");
  EXPECT_EQ(recap.notes, 1);
  EXPECT_EQ(recap.dataBytes, 120);
  EXPECT_EQ(recap.writtenBytes, 7);
  EXPECT_FALSE(recap.recordingSince);
  EXPECT_FALSE(recap.busiestMonth);
  // One focus read per day, from the 1st to today.
  EXPECT_EQ(recorded.count("totalTime"), 2u + 20u);
  // The window's totals come first, in one read each, the slow spells' series last.
  const std::vector<std::string> head(recorded.calls.begin() + 1, recorded.calls.begin() + 5);
  // The comparison starts at the second call, so the log's first entry is left open here.
  EXPECT_EQ(head, (std::vector<std::string>{"totalTime", "timeByApp", "total netIn netOut", "total diskWrite"}));
  const std::vector<std::string> tail(recorded.calls.end() - 3, recorded.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"series cpu", "series memoryPressure", "series thermalPressure"}));
}

// Goes through the places where the first recording can fall. Each part resets the record, so the
// read counts belong to that part's load alone.
TEST_F(RecapFixture, RecordingThatBeganInsideOrJustBeforeThePeriod) {
  // Inside October: since is set, nothing of September is read.
  inFront("a", local(2026, 10, 5, 9), 4'000);
  auto recap = load(Span::month, local(2026, 10, 5));
  EXPECT_EQ(recap.recordingSince, local(2026, 10, 5, 9));
  EXPECT_FALSE(recap.previousActiveSeconds);
  EXPECT_TRUE(recap.came.empty());
  // One ranking, for October itself. A second would mean that September had been read.
  EXPECT_EQ(recorded.count("timeByApp"), 1u);

  // Between September's start and October's: neither.
  recorded = {};
  // September was recorded only from its middle, so it is no full month to compare with, while
  // October is covered whole.
  inFront("a", local(2026, 9, 15, 9), 4'000);
  recap = load(Span::month, local(2026, 10, 5));
  EXPECT_FALSE(recap.recordingSince);
  EXPECT_FALSE(recap.previousActiveSeconds);

  // Exactly at September's start: the month before is read.
  recorded = {};
  inFront("a", local(2026, 9, 1), 4'000);
  recap = load(Span::month, local(2026, 10, 5));
  EXPECT_EQ(recap.previousActiveSeconds, 4'000);
  // One ranking for October and one for September: a recording that begins on the very first
  // instant covers the month.
  EXPECT_EQ(recorded.count("timeByApp"), 2u);

  // Exactly at October's start: no "recorded since".
  recorded = {};
  inFront("a", local(2026, 10, 1), 4'000);
  EXPECT_FALSE(load(Span::month, local(2026, 10, 5)).recordingSince);
}

// Each failing read may cost the recap its own figure and nothing else. The rule picks reads by
// name and window start.
TEST_F(RecapFixture, FailedReadsLeaveOnlyTheirOwnFigure) {
  inFront("a", local(2026, 8, 1, 9), 4'000);
  inFront("b", local(2026, 10, 2, 9), 5'000);
  inFront("b", local(2026, 10, 3, 9), 6'000);
  recorded.totals = {{Metric::netIn, 100}, {Metric::diskWrite, 7}};
  // The day read of October 2 fails, and the data total.
  recorded.fails = [](const std::string& call, core::Date from) {
    // The read of the whole month is also called "totalTime", but it starts on October 1. Matching
    // the start as well lets it succeed, which is why the active time further down is still
    // complete.
    return (call == "totalTime" && from == local(2026, 10, 2)) || call == "total netIn netOut";
  };
  auto recap = load(Span::month, local(2026, 10, 5));
  // The day that failed is left out, not listed with zero seconds.
  ASSERT_EQ(recap.busiestDays.size(), 1u);
  EXPECT_EQ(recap.busiestDays[0].day, local(2026, 10, 3));
  // The missing network total leaves a plain 0, while the disk total, read on its own, still
  // arrives.
  EXPECT_EQ(recap.dataBytes, 0);
  EXPECT_EQ(recap.writtenBytes, 7);
  EXPECT_EQ(recap.activeSeconds, 11'000);

  // A failed first start: no previous figures, no "recorded since".
  recorded.fails = [](const std::string& call, core::Date) { return call == "firstStart"; };
  recap = load(Span::month, local(2026, 10, 5));
  EXPECT_FALSE(recap.previousActiveSeconds);
  EXPECT_FALSE(recap.recordingSince);
  // 5,000 + 6,000 seconds. The month's own time does not depend on knowing the first recording.
  EXPECT_EQ(recap.activeSeconds, 11'000);
}

TEST_F(RecapFixture, DayAndMonthStepsFollowTheLocalCalendarAcrossClockChanges) {
  // March 2026 in Berlin has a 23-hour day (the 29th).
  const core::DateInterval march{local(2026, 3, 1), local(2026, 4, 1)};
  // Nothing is recorded in this test, and still there is an entry for each day of the window.
  const auto days = RecapLoader::dayTotals(history.get(), march, berlin);
  ASSERT_EQ(days.size(), 31u);
  // Stepping by 86,400 seconds would go wrong after the 29th: from its midnight it lands at 1:00
  // on the 30th, and the later days would be off by the same hour.
  for (int d = 0; d < 31; ++d) EXPECT_EQ(days[static_cast<std::size_t>(d)].day, local(2026, 3, d + 1)) << d;
  // October has a 25-hour day; the month cut at noon on the 20th ends with it.
  const core::DateInterval october{local(2026, 10, 1), now};
  const auto cut = RecapLoader::dayTotals(history.get(), october, berlin);
  // The 20th counts as a day although only its first half lies in the window.
  ASSERT_EQ(cut.size(), 20u);
  EXPECT_EQ(cut.back().day, local(2026, 10, 20));

  const core::DateInterval year{local(2026, 1, 1), local(2027, 1, 1)};
  const auto months = RecapLoader::monthTotals(history.get(), year, berlin);
  ASSERT_EQ(months.size(), 12u);
  // March begins in winter time and April in summer time, so month starts must come from the
  // calendar as well. November, checked next, lies after the change back.
  EXPECT_EQ(months[2].day, local(2026, 3, 1));
  EXPECT_EQ(months[10].day, local(2026, 11, 1));
  // Without the view nothing is read.
  EXPECT_TRUE(RecapLoader::dayTotals(nullptr, year, berlin).empty());
}

// A period after `now` gets an interval of no length instead of one that ends before it starts.
TEST_F(RecapFixture, APeriodStillToComeIsEmptyAndAYearHasItsBusiestMonth) {
  inFront("a", local(2026, 2, 3, 9), 9'000);
  inFront("a", local(2026, 10, 3, 9), 5'000);
  const auto future = load(Span::month, local(2027, 2, 5));
  EXPECT_EQ(future.interval.start, future.interval.end);
  EXPECT_TRUE(future.busiestDays.empty());
  EXPECT_EQ(future.activeSeconds, 0);

  // The days up to now number 293: 273 from January to September and 20 in October. Ten months
  // have begun, and the months after October are not read.
  const auto year = load(Span::year, local(2026, 5, 5));
  ASSERT_TRUE(year.busiestMonth);
  EXPECT_EQ(year.busiestMonth->day, local(2026, 2, 1));
  EXPECT_EQ(year.busiestMonth->seconds, 9'000);
  // The future month read two totals; the year one, 293 days to Oct 20 and
  // the ten months begun.
  EXPECT_EQ(recorded.count("totalTime"), 2u + 1u + 293u + 10u);
}

// The step is the smallest gap between neighbouring points, with a lower bound, an upper limit on
// the points looked at, and a default when there is no gap.
TEST(RecapLoader, SamplingStepFromTheFirstCPUPoints) {
  const auto base = local(2026, 10, 1);
  const auto points = [&](std::vector<double> offsets) {
    std::vector<core::SeriesPoint> list;
    for (double offset : offsets) list.push_back({plus(base, offset), 1, 1});
    return list;
  };
  // One gap needs two points; with none or one the step falls back to an hour.
  EXPECT_EQ(RecapLoader::samplingStep(points({})), 3'600);
  EXPECT_EQ(RecapLoader::samplingStep(points({0})), 3'600);
  EXPECT_EQ(RecapLoader::samplingStep(points({0, 60, 120})), 60);
  // The points lie 15 seconds apart, but the step does not go below 60.
  EXPECT_EQ(RecapLoader::samplingStep(points({0, 15, 30})), 60);
  // The gaps are 900, 900 and 600; the smallest one wins.
  EXPECT_EQ(RecapLoader::samplingStep(points({0, 900, 1800, 2400})), 600);
  // Only the first twenty points count.
  std::vector<double> offsets;
  // Twenty points give nineteen gaps of 900 seconds. The point added after them is only 300 away
  // and would lower the step to 300 if it were looked at.
  for (int i = 0; i < 20; ++i) offsets.push_back(i * 900.0);
  offsets.push_back(offsets.back() + 300);
  EXPECT_EQ(RecapLoader::samplingStep(points(offsets)), 900);
}

// ---- Looking Back's rules ------------------------------------------------------------

TEST(LookingBack, FirstPeriodFromTheDay) {
  // The cases sit on the borders. In December the card opens on the running year, up to January 15
  // on the year just ended, and from January 16 on the current month. For last year the anchor is
  // the same day and hour one year back.
  struct Case {
    core::Date now;
    Span span;
    core::Date anchor;
  };
  const Case cases[] = {
      {local(2026, 12, 1), Span::year, local(2026, 12, 1)},
      {local(2027, 1, 15, 10), Span::year, local(2026, 1, 15, 10)},
      {local(2027, 1, 16), Span::month, local(2027, 1, 16)},
      {local(2026, 6, 30), Span::month, local(2026, 6, 30)},
  };
  for (const auto& c : cases) {
    const auto period = LookingBackCard::initialPeriod(c.now, berlin);
    EXPECT_EQ(period.span, c.span) << at(c.now);
    EXPECT_EQ(period.anchor, c.anchor) << at(c.now);
  }
}

TEST(LookingBack, SteppingLimits) {
  // December has begun on this date, and the first recording falls in the middle of October.
  const auto now = local(2026, 12, 10, 12);
  const auto first = local(2026, 10, 10, 9);
  // Later: only into a period that has begun.
  EXPECT_FALSE(LookingBackCard::canMove(Span::month, local(2026, 12, 5), 1, first, now, berlin));
  // From November the next month is December, which began before `now`, so the step is allowed
  // although the month is not over.
  EXPECT_TRUE(LookingBackCard::canMove(Span::month, local(2026, 11, 5), 1, first, now, berlin));
  // 15 January shows last year; Later reaches this year, begun already.
  EXPECT_TRUE(LookingBackCard::canMove(Span::year, local(2026, 1, 15), 1, first, local(2027, 1, 15), berlin));
  // Earlier: only into a period that ends after the first recording.
  EXPECT_FALSE(LookingBackCard::canMove(Span::month, local(2026, 10, 20), -1, first, now, berlin));
  // October ends on November 1, after the first recording on the 10th, so a partly recorded month
  // can be reached.
  EXPECT_TRUE(LookingBackCard::canMove(Span::month, local(2026, 11, 20), -1, first, now, berlin));
  const auto september = local(2026, 9, 20, 9);
  // With the first recording on September 20, September can still be reached from October. August
  // cannot be reached from September, since it ends before that day.
  EXPECT_TRUE(LookingBackCard::canMove(Span::month, local(2026, 10, 20), -1, september, now, berlin));
  EXPECT_FALSE(LookingBackCard::canMove(Span::month, local(2026, 9, 20), -1, september, now, berlin));
  // Until the first recording is known, never.
  EXPECT_FALSE(LookingBackCard::canMove(Span::month, local(2026, 11, 20), -1, std::nullopt, now, berlin));
  // February 2026 has no 31st, so the day is cut to the 28th. Letting it run over would land in
  // March again, and the card would not move.
  EXPECT_EQ(LookingBackCard::movedAnchor(Span::month, local(2026, 3, 31), -1, berlin), local(2026, 2, 28));
  EXPECT_EQ(LookingBackCard::periodTitle(Span::month, local(2026, 10, 3), berlin), "October 2026");
  EXPECT_EQ(LookingBackCard::periodTitle(Span::year, local(2026, 10, 3), berlin), "2026");
}

// A recap with only its span and interval set. Tests add the figures they need, and the rest keep
// their defaults.
core::PeriodRecap quietRecap(Span span) {
  core::PeriodRecap recap;
  recap.span = span;
  recap.interval = {local(2026, 10, 1), local(2026, 11, 1)};
  return recap;
}

TEST(LookingBack, ChangeTexts) {
  struct Case {
    Span span;
    std::optional<double> previous;
    double active;
    std::optional<std::string> text;
  };
  // 7,460 of 10,000 is 25.4% less and shows as 25%. No change reads as "0% more", and a rise of
  // 0.01% as "<1%", so a real change is not shown as none. Without an earlier figure, or with one
  // under an hour, there is no text.
  const Case cases[] = {
      {Span::month, 10'000, 7'460, "25% less than the month before"},
      {Span::month, 10'000, 10'000, "0% more than the month before"},
      {Span::year, 10'000, 15'000, "50% more than the year before"},
      {Span::year, 10'000, 10'001, "<1% more than the year before"},
      {Span::month, std::nullopt, 10'000, std::nullopt},
      {Span::month, 3'599, 10'000, std::nullopt},
  };
  for (const auto& c : cases) {
    auto recap = quietRecap(c.span);
    recap.previousActiveSeconds = c.previous;
    recap.activeSeconds = c.active;
    EXPECT_EQ(LookingBackContent::changeText(recap), c.text) << c.active;
  }
}

// The grid has six cells in each case tested here. What changes is which figure takes the third
// and the last place.
TEST(LookingBack, FigureGridCells) {
  using Cell = LookingBackContent::Cell;
  auto month = quietRecap(Span::month);
  month.crashes = 2;
  // Under a minute of agent time is not enough for its own cell, so the last place goes to the
  // crashes.
  month.agentSeconds = 59;
  auto cells = LookingBackContent::cells(month, berlin);
  ASSERT_EQ(cells.size(), 6u);
  // A dash stands in for a figure that is missing, so the cell stays in place.
  EXPECT_EQ(cells[1], (Cell{"Busiest day", "\u2013", std::nullopt}));
  EXPECT_EQ(cells[2].title, "Slowdowns");
  EXPECT_EQ(cells[5], (Cell{"Crashes", "2", std::nullopt}));
  month.agentSeconds = 60;
  month.topAgentProject = "ombrelith";
  // 18,720 seconds, shown as 5h 12m.
  month.busiestDays = {{local(2026, 10, 7), 5 * 3600 + 12 * 60}};
  cells = LookingBackContent::cells(month, berlin);
  EXPECT_EQ(cells[1], (Cell{"Busiest day", "Oct 7", "5h 12m"}));
  // The two crashes are still set, but 60 seconds of agent work now take the last cell from them.
  EXPECT_EQ(cells[5], (Cell{"Agents worked", "1m", "ombrelith"}));

  auto year = quietRecap(Span::year);
  year.slowdowns = 1'234;
  year.busiestMonth = core::DayTotal{local(2026, 3, 1), 100 * 3600};
  cells = LookingBackContent::cells(year, berlin);
  // A year puts its busiest month in the third place, which moves the slowdowns to the last one.
  // Full hours are written without minutes and are not turned into days.
  EXPECT_EQ(cells[2], (Cell{"Busiest month", "March", "100h"}));
  EXPECT_EQ(cells[5], (Cell{"Slowdowns", core::Formatters::number(1234, 0), std::nullopt}));
  // Without a busiest month the slowdowns stand in the first row only.
  year.busiestMonth.reset();
  cells = LookingBackContent::cells(year, berlin);
  EXPECT_EQ(cells[2].title, "Slowdowns");
  // The slowdowns already stand in the third cell, so the last stays blank instead of repeating
  // them.
  EXPECT_EQ(cells[5], Cell{});
}

TEST(LookingBack, AppListsAndTheirTitles) {
  auto year = quietRecap(Span::year);
  year.came = {{app("a"), 4'000}};
  year.went = {{app("b"), 4'000}};
  const auto lists = LookingBackContent::lists(year);
  // The empty list of most used apps is left out instead of being shown with a title alone.
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].title, "New this year");
  EXPECT_TRUE(lists[0].showsTime);
  EXPECT_EQ(lists[1].title, "Not used this year");
  // Apps that went were used in the period before, so a time beside them would not belong to this
  // year.
  EXPECT_FALSE(lists[1].showsTime);
  auto month = quietRecap(Span::month);
  month.topApps = {{app("a"), 1}};
  EXPECT_EQ(LookingBackContent::lists(month)[0].title, "Most used");
  // The start of recording is printed as a date only; its hour is dropped.
  month.recordingSince = local(2026, 10, 5, 9);
  EXPECT_EQ(LookingBackContent::recordedSince(month, berlin), "Recorded since Oct 5, 2026");
}

}  // namespace recap_loader_tests
}  // namespace ombrelith::ui

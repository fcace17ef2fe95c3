/*
 * Checks how a day's story is put together from several stores, and how a history note is tidied
 * into one line. The fake stores serve fixed data and record the reads they get, so the tests can
 * tell both what the story holds and which ranges were asked for. One fake offers only the general
 * history; the other adds daily series, power events and time in front. The reader is given now as
 * an argument, while the fake store has a present of its own that may differ.
 */
#include <gtest/gtest.h>

#include <map>

#include "Core/Analyses/DayStoryReader.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::core {
namespace day_story_reader_tests {

// The general store alone: no daily series, so no story.
class PlainStoryHistory : public HistoryStore {
 public:
  // Counts the series reads, so that a test can show that none took place.
  int calls = 0;
  std::expected<void, StoreError> record(const Snapshot&) override { return {}; }
  std::expected<std::vector<SeriesPoint>, StoreError> series(Metric, const std::optional<std::string>&,
                                                             HistoryRange) override {
    ++calls;
    return {};
  }
  std::expected<std::vector<AppTotal>, StoreError> topApps(Metric, HistoryRange, std::int64_t) override { return {}; }
  std::expected<std::vector<AppTotal>, StoreError> topAppsBefore(Metric, HistoryRange, std::int64_t) override {
    return {};
  }
  std::expected<double, StoreError> total(Metric, HistoryRange) override { return 0.0; }
  std::expected<void, StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override { return 0; }
  std::expected<void, StoreError> eraseAll() override { return {}; }
  void setRetentionDays(std::int64_t) override {}
};

// A store holding daily series, power events (counted back from its own
// present, which is not the reader's `now`) and time in front.
class StoryHistory : public PlainStoryHistory, public DailyHistoryStore, public PowerEventStore, public FocusStore {
 public:
  // Looked up with operator[], so a metric nobody filled in simply has no points.
  std::map<Metric, std::vector<SeriesPoint>> points;
  std::vector<AppTotal> top;
  bool topFails = false;
  std::vector<PowerEvent> power;
  Date storePresent;
  // The bounds of each dated series read, in call order; the size tells how many series were read.
  std::vector<std::pair<Date, Date>> seriesRanges;
  int topReads = 0;

  std::expected<std::vector<DayValue>, StoreError> dailyValues(Metric, int) override { return {}; }
  // Declaring this overload hides the HistoryRange one inherited from PlainStoryHistory; the using
  // declarations below make it visible again.
  std::expected<std::vector<SeriesPoint>, StoreError> series(Metric metric, const std::optional<std::string>&,
                                                             Date from, Date to) override {
    seriesRanges.emplace_back(from, to);
    std::vector<SeriesPoint> out;
    // The start belongs to the range and the end does not, so a point at midnight falls on one day
    // only.
    for (const auto& p : points[metric])
      if (p.at >= from && p.at < to) out.push_back(p);
    return out;
  }
  std::expected<std::vector<AppTotal>, StoreError> topApps(Metric, Date, Date, int) override {
    ++topReads;
    if (topFails) return std::unexpected(StoreError{});
    return top;
  }
  std::expected<std::vector<AppTotal>, StoreError> appTotals(const std::vector<Metric>&, Date, Date, int) override {
    return {};
  }
  std::expected<double, StoreError> total(const std::vector<Metric>&, Date, Date) override { return 0.0; }
  std::expected<std::optional<Date>, StoreError> firstRecorded() override { return std::nullopt; }
  using PlainStoryHistory::series;
  using PlainStoryHistory::topApps;
  using PlainStoryHistory::total;

  std::expected<void, StoreError> savePowerEvent(const PowerEvent&) override { return {}; }
  // Counts back from storePresent and has no upper bound. With a present of 16 March, an event on
  // the 6th at 8:00 needs at least 10 days; 9 days reach back only to the 7th.
  std::expected<std::vector<PowerEvent>, StoreError> powerEvents(std::int64_t days) override {
    std::vector<PowerEvent> out;
    for (const auto& e : power)
      if (referenceSeconds(e.at) >= referenceSeconds(storePresent) - static_cast<double>(days) * 86'400)
        out.push_back(e);
    return out;
  }
  using PowerEventStore::powerEvents;

  std::expected<void, StoreError> saveSpan(const AppIdentity&, Date, Date) override { return {}; }
  std::expected<std::vector<AppTotal>, StoreError> timeByApp(Date, Date, std::int64_t) override { return {}; }
  // An unusual constant that makes the value easy to recognize as activeSeconds in the story.
  std::expected<double, StoreError> totalTime(Date, Date) override { return 4321.0; }
  std::expected<std::optional<Date>, StoreError> firstStart() override { return std::nullopt; }
  std::expected<std::map<std::string, Date>, StoreError> lastFrontByApp() override { return {}; }
  std::expected<std::vector<FocusStretch>, StoreError> spans(Date, Date) override { return {}; }
};

// An alert log of a busy machine: many alerts after the day asked for.
class StoryAlertLog : public AlertStateStore {
 public:
  // recentAlerts takes from the front without sorting, so a test has to fill this list newest
  // first.
  std::vector<Alert> newestFirst;
  std::expected<AlertState, StoreError> loadState() override { return AlertState{}; }
  std::expected<void, StoreError> saveState(const AlertState&) override { return {}; }
  std::expected<std::vector<Alert>, StoreError> recentAlerts(std::int64_t limit) override {
    // The limit is raised to 0 before the cast, because a negative number would turn into a huge
    // unsigned one. A limit beyond the size returns the whole list.
    const auto n =
        std::min<std::size_t>(newestFirst.size(), static_cast<std::size_t>(std::max<std::int64_t>(0, limit)));
    return std::vector<Alert>(newestFirst.begin(), newestFirst.begin() + static_cast<std::ptrdiff_t>(n));
  }
  std::expected<void, StoreError> recordAlert(const Alert&) override { return {}; }
};

AppIdentity storyApp(std::string id, AppIdentity::Kind kind = AppIdentity::Kind::app) {
  return AppIdentity{id, id, std::nullopt, id, kind};
}

class DayStoryReaderTest : public ::testing::Test {
 protected:
  // Members are initialized in the order they are declared, so the calendar must stand before the
  // dates made with it.
  const LocalCalendar berlin{"Europe/Berlin"};
  const Date threeDaysBack = berlin.date(2026, 3, 6, 12);
  const Date now = berlin.date(2026, 3, 9, 15);
};

TEST_F(DayStoryReaderTest, FutureDaysAndStoresWithoutDailySeriesAreEmptyWithoutReads) {
  StoryHistory store;
  EXPECT_EQ(DayStoryReader::read(berlin.date(2026, 3, 10, 9), now, store, true, nullptr, {}, berlin), DayStoryResult{});
  // At the very first moment of a day no time has passed yet, so this too gives an empty story
  // without reading.
  EXPECT_EQ(DayStoryReader::read(berlin.date(2026, 3, 9), berlin.date(2026, 3, 9), store, true, nullptr, {}, berlin),
            DayStoryResult{});
  EXPECT_TRUE(store.seriesRanges.empty());
  PlainStoryHistory plain;
  EXPECT_EQ(DayStoryReader::read(now, now, plain, true, nullptr, {}, berlin), DayStoryResult{});
  EXPECT_EQ(plain.calls, 0);
}

TEST_F(DayStoryReaderTest, APastDayReadsItsOwnPowerEventsAlertsAndTopApps) {
  StoryHistory store;
  // The store's present is a week on: counting back from it would miss the day.
  store.storePresent = berlin.date(2026, 3, 16);
  const Date dayStart = berlin.date(2026, 3, 6);
  // One event near each end of the day, so a read that cut the day short could miss one of them.
  store.power = {{berlin.date(2026, 3, 6, 8), PowerEvent::Kind::wake, std::nullopt},
                 {berlin.date(2026, 3, 6, 23), PowerEvent::Kind::sleep, std::nullopt}};
  // An hour of processor points a minute apart at 95 %, and a slower tail.
  for (int minute = 0; minute < 60; ++minute)
    store.points[Metric::cpu].push_back({berlin.date(2026, 3, 6, 10, minute), 95, 95});
  // The expected end of the slowdown is 11:00, one minute after the last high point at 10:59. The
  // two-hour gap before this point must therefore not widen the one-minute bucket.
  store.points[Metric::cpu].push_back({berlin.date(2026, 3, 6, 13), 5, 5});
  store.points[Metric::onBattery].push_back({berlin.date(2026, 3, 6, 10), 1, 1});
  // The system entry ranks first on purpose: the story has to pass over it and name the app behind
  // it.
  store.top = {{storyApp("kernel", AppIdentity::Kind::system), 50}, {storyApp("a"), 20}};

  StoryAlertLog log;
  for (int i = 0; i < 2500; ++i) {
    Alert a;
    a.title = "CPU";
    a.app = storyApp("a");
    // The first 2300 entries are newer than the day asked for, and its own 200 follow. Reading
    // just the newest 2000 would find none of them.
    a.firedAt = i < 2300 ? berlin.date(2026, 3, 8, 12) : berlin.date(2026, 3, 6, 14);
    log.newestFirst.push_back(a);
  }

  const auto story = DayStoryReader::read(threeDaysBack, now, store, false, &log, {}, berlin);
  // The bounds are the whole day, and the battery series are not read.
  ASSERT_FALSE(store.seriesRanges.empty());
  // Noon on the 6th was asked for, yet the read covers the full day, up to but not including the
  // 7th.
  EXPECT_EQ(store.seriesRanges.front(), std::make_pair(dayStart, berlin.date(2026, 3, 7)));
  EXPECT_EQ(store.seriesRanges.size(), 4u);

  int wakes = 0, sleeps = 0, alertCount = 0;
  const DayEvent* slow = nullptr;
  for (const auto& e : story.events) {
    wakes += std::holds_alternative<DayEvent::Wake>(e.kind);
    sleeps += std::holds_alternative<DayEvent::Sleep>(e.kind);
    // One event can stand for several alerts, so the counts are added up instead of the events.
    if (auto* a = std::get_if<DayEvent::AlertFired>(&e.kind)) alertCount += static_cast<int>(a->count);
    // Points into story.events, which stays alive and unchanged until the end of the test.
    if (std::holds_alternative<DayEvent::Slowdown>(e.kind)) slow = &e;
  }
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(sleeps, 1);
  EXPECT_EQ(alertCount, 200) << "the day's alerts lie past the newest 2000";
  // Has to be an assertion that stops the test, because slow is dereferenced below.
  ASSERT_NE(slow, nullptr);
  // The system is never named; the bucket is the one-minute spacing.
  EXPECT_EQ(story.apps.at(slow->id()), std::vector<AppIdentity>{storyApp("a")});
  EXPECT_EQ(slow->end, berlin.date(2026, 3, 6, 11));
  EXPECT_EQ(story.activeSeconds, 4321);
  EXPECT_EQ(story.agentSeconds, 0);
}

TEST_F(DayStoryReaderTest, AFailedTopAppsReadLeavesAnEmptyListAndTodayEndsAtNow) {
  StoryHistory store;
  store.storePresent = now;
  // The failed read must cost only the names of the apps, not the slowdown itself.
  store.topFails = true;
  for (int minute = 0; minute < 40; ++minute)
    store.points[Metric::cpu].push_back({berlin.date(2026, 3, 9, 9, minute), 90, 90});
  const auto story = DayStoryReader::read(now, now, store, true, nullptr, {}, berlin);
  // Two more than the four reads of the test above, which passes false where this one passes true.
  EXPECT_EQ(store.seriesRanges.size(), 6u);
  // Today's range stops at 15:00, the moment of now, instead of the coming midnight.
  EXPECT_EQ(store.seriesRanges.front().second, now);
  // The slowdown keeps its entry with an empty list, and the failed read is not tried again.
  ASSERT_EQ(story.apps.size(), 1u);
  EXPECT_TRUE(story.apps.begin()->second.empty());
  EXPECT_EQ(store.topReads, 1);
}

TEST(HistoryNote, TidiesToOneTrimmedLineOfAtMost280Characters) {
  struct TidyCase {
    std::string in;
    std::string out;
  };
  // A run of line breaks becomes one space, so two breaks between words leave a single one. A
  // space already before the break is kept beside it, which gives two, and double spaces inside a
  // line stay. Unicode separators and wide or non-breaking spaces at the ends are handled as well.
  // The literal with the vertical tab is split so that the d is not read as a hex digit.
  const TidyCase cases[] = {
      {" \t\r\n \u2028 ", ""},
      {"  first\n\nsecond  ", "first second"},
      {"ends in space \r\nnext", "ends in space  next"},
      {"a\u2029b\u0085c\x0b"
       "d",
       "a b c d"},
      {"\u00a0inner  spaces\u3000", "inner  spaces"},
  };
  for (const auto& c : cases) EXPECT_EQ(HistoryNote::tidy(c.in), c.out) << c.in;

  EXPECT_EQ(HistoryNote::tidy(std::string(300, 'x')), std::string(280, 'x'));
  // A family emoji of seven scalars is one character.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  // 290 families are 2030 scalars or 7250 bytes. The expected 280 families show that the limit
  // counts visible characters and never cuts through one.
  std::string many;
  for (int i = 0; i < 290; ++i) many += family;
  std::string kept;
  for (int i = 0; i < 280; ++i) kept += family;
  EXPECT_EQ(HistoryNote::tidy(many), kept);
  // tidied runs the text through the same cleaning when it builds a note.
  EXPECT_EQ(HistoryNote::tidied(UUID{}, Date{}, " x\n").text, "x");
}

}  // namespace day_story_reader_tests
}  // namespace ombrelith::core

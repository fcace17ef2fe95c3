/*
 * Checks the statistics made from notification events, both per app and per hour of the day. Small
 * builders create events at chosen Berlin hours and the 24 counters expected from them. The
 * calendar passed to each call decides which hour an event falls in. The last test covers the
 * reading that wraps a log or says it could not be read.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Privacy/NotificationEvents.h"

namespace ombrelith::core {
namespace notification_events_tests {

using Row = NotificationStats::AppRow;

const LocalCalendar berlin("Europe/Berlin");

// Hours not listed stay 0. Each hour must be from 0 to 23, as it is used as an index unchecked,
// and a repeated hour overwrites the earlier count.
std::vector<std::int64_t> hours(std::initializer_list<std::pair<int, std::int64_t>> counts) {
  std::vector<std::int64_t> out(24, 0);
  for (auto [h, n] : counts) out[static_cast<std::size_t>(h)] = n;
  return out;
}

// Makes one event per listed hour, so repeating an hour raises its count. All fall at half past on
// the same day.
std::vector<NotificationEvent> events(std::string app, std::initializer_list<int> localHours) {
  std::vector<NotificationEvent> out;
  for (int h : localHours) out.push_back({berlin.date(2026, 12, 16, h, 30), app});
  return out;
}

std::vector<NotificationEvent> operator+(std::vector<NotificationEvent> a, const std::vector<NotificationEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(NotificationStats, NoEvents) {
  EXPECT_TRUE(NotificationStats::apps({}, berlin).empty());
  EXPECT_EQ(NotificationStats::byHour({}, berlin), std::vector<std::int64_t>(24, 0));
}

TEST(NotificationStats, RowsByCountThenByAppInCodePointOrder) {
  auto all = events("com.apple.mail", {9, 9, 10}) + events("org.example.chat", {1, 2, 3, 4, 5}) +
             events(std::string(NotificationEvent::website), {7, 7, 8, 8, 8}) + events("Zed", {23});
  auto rows = NotificationStats::apps(all, berlin);
  // Higher counts come first. The two apps with 5 are ordered by name, where "_" (0x5F) precedes
  // "o" (0x6F).
  const std::vector<Row> expected{
      {"_website", 5, hours({{7, 2}, {8, 3}})},
      {"org.example.chat", 5, hours({{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}})},
      {"com.apple.mail", 3, hours({{9, 2}, {10, 1}})},
      {"Zed", 1, hours({{23, 1}})},
  };
  EXPECT_EQ(rows, expected);
  // An upper-case initial sorts before "_" and lower case.
  auto tie = NotificationStats::apps(events("b", {1}) + events("_a", {1}) + events("B", {1}), berlin);
  ASSERT_EQ(tie.size(), 3u);
  EXPECT_EQ(tie[0].app, "B");
  EXPECT_EQ(tie[1].app, "_a");
  EXPECT_EQ(tie[2].app, "b");
}

TEST(NotificationStats, HoursFollowTheCalendarsZone) {
  // The events are two seconds apart but on different days, and hours are counted without regard
  // to the day.
  std::vector<NotificationEvent> aroundMidnight{{berlin.date(2026, 12, 16, 23, 59, 59), "a"},
                                                {berlin.date(2026, 12, 17, 0, 0, 1), "a"}};
  EXPECT_EQ(NotificationStats::byHour(aroundMidnight, berlin), hours({{23, 1}, {0, 1}}));
  // Berlin is UTC+1 in December.
  EXPECT_EQ(NotificationStats::byHour(aroundMidnight, LocalCalendar("UTC")), hours({{22, 1}, {23, 1}}));
}

TEST(NotificationStats, BusiestHourIsTheEarliestOfTheHighest) {
  struct Case {
    std::vector<std::int64_t> byHour;
    int expected;
  };
  // On equal counts the earlier hour wins, so 4 at both 9 and 14 gives 9. With no counts, or no
  // counters at all, the answer is 0.
  const Case cases[] = {
      {hours({{9, 4}, {14, 4}, {3, 1}}), 9},
      {hours({{23, 1}}), 23},
      {hours({}), 0},
      {{}, 0},
      {hours({{0, 2}, {1, 2}}), 0},
  };
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  for (const auto& c : cases) EXPECT_EQ((Row{"a", 0, c.byHour}.busiestHour()), c.expected);
}

TEST(NotificationLogReading, ReadAndUnreadableDiffer) {
  // An empty log that was read is a result; an unreadable one is not.
  EXPECT_NE(NotificationLogReading::read({}), NotificationLogReading::unreadable());
  auto reading = NotificationLogReading::read(events("a", {1}));
  ASSERT_NE(reading.events(), nullptr);
  EXPECT_EQ(reading.events()->size(), 1u);
  EXPECT_EQ(NotificationLogReading::unreadable().events(), nullptr);
  EXPECT_NE(std::hash<NotificationLogReading>{}(NotificationLogReading::read({})),
            std::hash<NotificationLogReading>{}(NotificationLogReading::unreadable()));
}

}  // namespace notification_events_tests
}  // namespace ombrelith::core

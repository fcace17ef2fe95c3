/*
 * Checks how stretches of an app in front become focus streaks, and how a report picks each day's
 * longest streaks and the apps that broke them. Times are written as seconds after 9:00 on 9 March
 * 2026 in Berlin. Input is built with inFront, and shapes turns the streaks back into the same
 * seconds, so both sides of a comparison can be read together.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Analyses/FocusStreaks.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace focus_streaks_tests {

// Created on first use, because the constant below already needs it while the program is starting.
const LocalCalendar& berlin() {
  static const LocalCalendar calendar("Europe/Berlin");
  return calendar;
}

// 9 March 2026, 09:00 in Berlin.
const Date focusMorning = berlin().date(2026, 3, 9, 9);

// The id differs from the name, so using one for the other would show.
AppIdentity focusApp(const std::string& name) { return AppIdentity{"id." + name, name, std::nullopt, name, {}}; }

Date focusAt(double seconds) { return dateFromReference(referenceSeconds(focusMorning) + seconds); }

FocusStretch inFront(const std::string& app, double from, double to) {
  return FocusStretch{focusApp(app), focusAt(from), focusAt(to)};
}

// A streak with its times relative to the morning. The seconds can be fewer than end minus start,
// because glances at other apps are left out.
struct StreakShape {
  std::string app;
  double start;
  double end;
  double seconds;
  std::optional<std::string> brokenBy;
  friend bool operator==(const StreakShape&, const StreakShape&) = default;
};

std::vector<StreakShape> shapes(const std::vector<FocusStreak>& streaks) {
  std::vector<StreakShape> out;
  for (const auto& s : streaks)
    out.push_back({s.app.name, referenceSeconds(s.start) - referenceSeconds(focusMorning),
                   referenceSeconds(s.end) - referenceSeconds(focusMorning), s.seconds,
                   s.brokenBy ? std::optional(s.brokenBy->name) : std::nullopt});
  return out;
}

// GoogleTest finds this through the namespace of StreakShape and uses it to print a failed
// comparison.
void PrintTo(const StreakShape& s, std::ostream* os) {
  *os << s.app << " " << s.start << "-" << s.end << " " << s.seconds << "s by " << s.brokenBy.value_or("-");
}

TEST(FocusStreaks, GlancesJoinAndLongerSwitchesBreak) {
  struct StreakCase {
    const char* what;
    std::vector<FocusStretch> stretches;
    std::vector<StreakShape> expected;
  };
  // With a glance of 20 seconds, A lasts from 0 to 1,800 but counts 600 + 1,180 = 1,780; B gets no
  // streak. Overlapping stretches count 1,800 seconds, not 2,400. In the chained case A is away
  // for 60 seconds, too long to bridge, although B and C are both short. Neither is long enough to
  // be named as a breaker, so all three streaks name the next long stretch, A.
  const StreakCase cases[] = {
      {"nothing, and a stretch of no length", {inFront("A", 10, 10)}, {}},
      {"a stretch without finite times",
       {inFront("A", -std::numeric_limits<double>::infinity(), 10),
        inFront("B", 0, std::numeric_limits<double>::infinity())},
       {}},
      {"a 20 s glance at B inside A",
       {inFront("A", 0, 600), inFront("B", 600, 620), inFront("A", 620, 1800)},
       {{"A", 0, 1800, 1780, std::nullopt}}},
      {"a gap of exactly 30 s still joins",
       {inFront("A", 0, 600), inFront("B", 600, 630), inFront("A", 630, 1800)},
       {{"A", 0, 1800, 1770, std::nullopt}}},
      {"31 s in B breaks the streak",
       {inFront("A", 0, 600), inFront("B", 600, 631), inFront("A", 631, 1800)},
       {{"A", 0, 600, 600, "B"}, {"B", 600, 631, 31, "A"}, {"A", 631, 1800, 1169, std::nullopt}}},
      {"stepping away leaves no breaker",
       {inFront("A", 0, 600), inFront("B", 1200, 1800)},
       {{"A", 0, 600, 600, std::nullopt}, {"B", 1200, 1800, 600, std::nullopt}}},
      {"overlapping stretches count once",
       {inFront("A", 600, 1800), inFront("A", 0, 1200)},
       {{"A", 0, 1800, 1800, std::nullopt}}},
      {"chained glances",
       {inFront("A", 0, 100), inFront("B", 110, 125), inFront("C", 125, 150), inFront("A", 160, 300)},
       {{"A", 0, 100, 100, "A"},
        {"B", 110, 125, 15, "A"},
        {"C", 125, 150, 25, "A"},
        {"A", 160, 300, 140, std::nullopt}}},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes(FocusStreaks::streaks(c.stretches)), c.expected) << c.what;
}

TEST(FocusStreaks, ReportKeepsEachDaysLongestAndCountsBreakers) {
  EXPECT_EQ(FocusStreaks::report({}, berlin()), FocusStreaks::Report{});

  // One day: streaks of 600, 900, 900, 300 and 1,200 s, each broken by a
  // 60-second look at another app (short looks at X and Y start streaks of
  // their own too, but those are under the counted length).
  std::vector<FocusStretch> day;
  double t = 0;
  const std::pair<const char*, double> runs[] = {{"A", 600}, {"B", 900}, {"C", 900}, {"D", 300}, {"E", 1200}};
  for (auto [app, length] : runs) {
    // The starts fall at 0, 4,200, 8,700, 13,200 and 17,100 seconds: each run moves the clock on
    // by its own length plus an hour.
    day.push_back(inFront(app, t, t + length));
    day.push_back(inFront("X", t + length, t + length + 60));
    t += length + 3600;  // then away for the rest of the hour
  }
  // Late in the evening: a streak from 23:50 to 00:20 belongs to its first day.
  day.push_back(inFront("Late", 14 * 3600 + 50 * 60, 15 * 3600 + 20 * 60));
  const auto report = FocusStreaks::report(day, berlin());
  ASSERT_EQ(report.days.size(), 1u);
  EXPECT_EQ(report.days[0].day, berlin().startOfDay(focusMorning));
  // Three streaks are kept per day, longest first. B and C tie at 900 seconds and the earlier B
  // takes the last place.
  EXPECT_EQ(shapes(report.days[0].longest), (std::vector<StreakShape>{{"Late", 53400, 55200, 1800, std::nullopt},
                                                                      {"E", 17100, 18300, 1200, "X"},
                                                                      {"B", 4200, 5100, 900, "X"}}));
  // A, B, C, D (exactly 300 s) and E were broken by X.
  ASSERT_EQ(report.breakers.size(), 1u);
  EXPECT_EQ(report.breakers[0], (FocusStreaks::Breaker{focusApp("X"), 5}));

  // Two days: newest first.
  day.push_back(inFront("A", 86'400, 87'000));
  // 86,400 seconds later is the same time on 10 March, a day of its own that must now come first.
  EXPECT_EQ(FocusStreaks::report(day, berlin()).days.front().day, berlin().startOfDay(focusAt(86'400)));
}

TEST(FocusStreaks, BreakersByCountThenNameAtMostFive) {
  std::vector<FocusStretch> stretches;
  double t = 0;
  // Forty seconds is more than a glance, so the look breaks the streak. The 960 idle seconds that
  // follow keep the next stretch of Work from being taken as the breaker of that look.
  auto brokenOnce = [&](const std::string& breaker, double length) {
    stretches.push_back(inFront("Work", t, t + length));
    stretches.push_back(inFront(breaker, t + length, t + length + 40));
    t += length + 1000;
  };
  // 300 seconds is the shortest streak that counts. Chat is added after Mail but comes first in
  // the result, since equal counts are ordered by name.
  for (int i = 0; i < 3; ++i) brokenOnce("Mail", 300);
  for (int i = 0; i < 3; ++i) brokenOnce("Chat", 400);
  brokenOnce("Zoo", 299);  // too short to count
  // These streaks are longer than the earlier ones and still rank below them, as length does not
  // weigh in. Six breakers now qualify, and Web, last by name, is cut.
  for (const char* other : {"Music", "Notes", "Files", "Web"}) brokenOnce(other, 500);
  const auto breakers = FocusStreaks::report(stretches, berlin()).breakers;
  std::vector<std::pair<std::string, std::int64_t>> got;
  for (const auto& b : breakers) got.emplace_back(b.app.name, b.count);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{
                     {"Chat", 3}, {"Mail", 3}, {"Files", 1}, {"Music", 1}, {"Notes", 1}}));
}

}  // namespace focus_streaks_tests
}  // namespace ombrelith::core

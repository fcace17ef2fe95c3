/*
 * Checks the before-and-after comparison around an app update: which days it spans, which daily
 * values enter each side, when a comparison may be made at all, and which change is worth naming.
 * The tests share one update, installed on 10 March at 15:00 Berlin time, and move the present
 * around it. Days are local calendar days, so the hour of installation does not shift the windows.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UpdateImpact.h"

namespace ombrelith::core {
namespace update_impact_tests {

// Keep this above updateOnTenth, which calls updateDay while it is being initialised; objects in
// one file are initialised in the order they are defined.
const LocalCalendar updateBerlin("Europe/Berlin", "en_US");

Date updateDay(int day, int hour = 0) { return updateBerlin.date(2026, 3, day, hour); }

// An app update installed on 10 March at 15:00.
const InstalledUpdate updateOnTenth{AppIdentity{.id = "com.example.editor", .name = "Editor"}, "Editor", "2.0",
                                    updateDay(10, 15)};

// Both ends are included, and the value for a day sits at index day - first.
std::vector<DayValue> updateDays(int first, int last, double average = 1) {
  std::vector<DayValue> values;
  for (int day = first; day <= last; ++day) values.push_back({updateDay(day), average, average});
  return values;
}

TEST(UpdateComparison, SpanStopsAtTodayAndAWeekAfter) {
  // The span opens seven days before the installation day. It closes at the start of today, here
  // the 12th, or at the start of the 18th if that comes first, which leaves seven whole days after
  // the 10th.
  EXPECT_EQ(UpdateComparison::span(updateOnTenth, updateDay(12, 9), updateBerlin),
            (DateInterval{updateDay(3), updateDay(12)}));
  // Across the change to summer time on the 29th: still whole local days.
  EXPECT_EQ(UpdateComparison::span(updateOnTenth, updateDay(30, 9), updateBerlin),
            (DateInterval{updateDay(3), updateDay(18)}));
  EXPECT_EQ(UpdateComparison::span(updateOnTenth, updateDay(1), updateBerlin),
            (DateInterval{updateDay(3), updateDay(3)}))
      << "never ends before it starts";
}

TEST(UpdateComparison, ImpactUsesSevenDaysEachSideWithoutInstallDayOrToday) {
  // Seven days before but only the 11th after: one day on a side is too few, while the two days
  // further down are enough.
  UpdateComparison::Daily daily{{Metric::cpu, updateDays(3, 11)}, {Metric::memory, updateDays(1, 2)}};
  EXPECT_EQ(UpdateComparison::impact(updateOnTenth, daily, updateDay(12, 9), updateBerlin), std::nullopt)
      << "one day after";

  daily[Metric::cpu] = updateDays(2, 12);  // the 2nd is eight days before: out
  daily[Metric::cpu][8].average = 100;     // the 10th, the installation day: on neither side
  daily[Metric::energy] = updateDays(3, 13);
  auto impact = UpdateComparison::impact(updateOnTenth, daily, updateDay(13, 9), updateBerlin);
  ASSERT_TRUE(impact);
  EXPECT_EQ(impact->daysBefore, 7);
  EXPECT_EQ(impact->daysAfter, 2) << "the 11th and 12th; the 13th is today";
  EXPECT_EQ(impact->changes, (std::vector<UpdateImpact::Change>{{Metric::cpu, 1, 1}, {Metric::energy, 1, 1}}))
      << "memory holds only days more than a week before";

  const double gb = 1e9;
  // 1, 3 and 2 GB before give 2 GB, and 4 and 5 GB after give 4.5 GB. The last figure of each day
  // is 0 to show that only the average is read.
  daily = {{Metric::memory,
            {{updateDay(7), 1 * gb, 0},
             {updateDay(8), 3 * gb, 0},
             {updateDay(9), 2 * gb, 0},
             {updateDay(11), 4 * gb, 0},
             {updateDay(12), 5 * gb, 0}}}};
  impact = UpdateComparison::impact(updateOnTenth, daily, updateDay(13, 9), updateBerlin);
  ASSERT_TRUE(impact);
  EXPECT_EQ(impact->changes, (std::vector<UpdateImpact::Change>{{Metric::memory, 2 * gb, 4.5 * gb}}));
}

TEST(UpdateComparison, MayCompareAndDaysUsedBefore) {
  struct Case {
    std::optional<Date> firstRecorded;
    Date now;
    bool may;
  };
  // Days are counted by calendar date: the first two rows are two hours apart, but midnight lies
  // between them and turns eight days into nine. Recording that began late on the 8th is early
  // enough; on the 9th it is not.
  const Case cases[] = {
      {updateDay(8, 23), updateDay(18, 23), true},  // eight whole days after
      {updateDay(8, 23), updateDay(19, 1), false},  // nine
      {updateDay(9), updateDay(12), false},
      {std::nullopt, updateDay(12), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(UpdateComparison::mayCompare(updateOnTenth, c.firstRecorded, c.now, updateBerlin), c.may)
        << referenceSeconds(c.now);

  UpdateComparison::Daily daily{{Metric::cpu, updateDays(5, 12)}, {Metric::diskRead, updateDays(4, 11)}};
  // cpu covers the 5th to the 9th and diskRead the 4th to the 9th. A day seen in both counts once,
  // which makes six.
  EXPECT_EQ(UpdateComparison::daysUsedBefore(updateOnTenth, daily, updateBerlin), 6);
  EXPECT_EQ(UpdateComparison::daysUsedBefore(updateOnTenth, {}, updateBerlin), 0);
}

TEST(UpdateImpact, NotableChange) {
  UpdateImpact impact{.update = updateOnTenth};
  // Changes are weighed by ratio in either direction: 800 to 500 is a factor of 1.6, against 1.3
  // for memory. The one chosen is a drop, so the update is not heavier.
  impact.changes = {{Metric::memory, 1.0e9, 1.3e9}, {Metric::energy, 800, 500}};
  EXPECT_EQ(impact.notable(), (UpdateImpact::Change{Metric::energy, 800, 500})) << "a halving weighs as a doubling";
  EXPECT_FALSE(impact.isHeavier());

  // The processor grows 1.8 times here and is still not notable, while 2 to 3 below is at only 1.5
  // times: the size of the figures counts as well as the ratio.
  impact.changes = {{Metric::cpu, 0.5, 0.9}, {Metric::memory, 150e6, 100e6}, {Metric::energy, 1000, 1200}};
  EXPECT_EQ(impact.notable(), std::nullopt);
  impact.changes.push_back({Metric::cpu, 2, 3});
  EXPECT_TRUE(impact.isHeavier());
  EXPECT_EQ(impact.changes.back().fraction(), 0.5);
  EXPECT_EQ((UpdateImpact::Change{Metric::cpu, 0, 3}).fraction(), std::nullopt);
}

}  // namespace update_impact_tests
}  // namespace ombrelith::core

/*
 * Checks the small calculations behind a usage report: period names and lengths, the change in
 * active time, the busiest hour and the ranking of repeated names. They are called directly on
 * hand-made values, with Berlin time where the local hour matters.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UsageReport.h"

namespace ombrelith::core {
namespace usage_report_tests {

const LocalCalendar usageBerlin("Europe/Berlin", "en_US");

Date usageAt(int hour, int minute, int day = 3) { return usageBerlin.date(2026, 3, day, hour, minute); }

TEST(UsageReport, PeriodTextsAndActiveChange) {
  EXPECT_EQ(fromString<UsageReport::Period>("week"), UsageReport::Period::week);
  EXPECT_EQ(fromString<UsageReport::Period>("Week"), std::nullopt);
  EXPECT_EQ(UsageReport::days(UsageReport::Period::month), 30);

  UsageReport report{.activeSeconds = 7200};
  EXPECT_EQ(report.activeChange(), std::nullopt);
  // Less than an hour of earlier activity gives no change; from 3600 seconds on, (7200 - 3600) /
  // 3600 is 1.0.
  report.previousActiveSeconds = 3599;
  EXPECT_EQ(report.activeChange(), std::nullopt);
  report.previousActiveSeconds = 3600;
  EXPECT_EQ(report.activeChange(), 1.0);
}

TEST(UsageReport, BusiestHourPrefersTheEarlierOnATie) {
  EXPECT_EQ(UsageReport::busiestHour({}, usageBerlin), std::nullopt);
  // The 10:00 hour averages 40 and 60 to 50 and ties with 14:00, though its points come later in
  // the list. With 58 it falls to 49 and loses.
  std::vector<SeriesPoint> cpu{{usageAt(14, 10), 50, 99}, {usageAt(10, 5), 40, 0}, {usageAt(10, 35), 60, 0}};
  EXPECT_EQ(UsageReport::busiestHour(cpu, usageBerlin), (UsageReport::HourAverage{usageAt(10, 0), 50}));
  cpu[2].average = 58;
  EXPECT_EQ(UsageReport::busiestHour(cpu, usageBerlin), (UsageReport::HourAverage{usageAt(14, 0), 50}));

  // The clock goes back on 25 October: the two 02:00 hours stay apart.
  const Date firstTwo = usageBerlin.date(2026, 10, 25, 2, 0);
  // The second point is 70 minutes later, at 02:10 after the change. Grouped by the clock's hour
  // alone, the two would average 50 instead of 90.
  cpu = {{firstTwo, 90, 0}, {dateFromReference(referenceSeconds(firstTwo) + 3600 + 600), 10, 0}};
  EXPECT_EQ(UsageReport::busiestHour(cpu, usageBerlin), (UsageReport::HourAverage{firstTwo, 90}));
}

TEST(UsageReport, CountsMostFirstThenPlainOrder) {
  // Names are case-sensitive, and capitals sort before small letters on equal counts.
  EXPECT_EQ(UsageReport::counts({"Disk", "CPU", "Disk", "cpu"}),
            (std::vector<UsageReport::Count>{{"Disk", 2}, {"CPU", 1}, {"cpu", 1}}));
  EXPECT_TRUE(UsageReport::counts({}).empty());
}

}  // namespace usage_report_tests
}  // namespace ombrelith::core

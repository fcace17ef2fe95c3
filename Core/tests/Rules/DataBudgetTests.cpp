/*
 * Checks a monthly data budget: how its reset day is stored, which period a moment falls in, and
 * what a status derives from its budget, period, usage and current time. Dates are built through
 * one calendar with a fixed time zone, so results do not depend on the machine's zone. The period
 * tests concentrate on months too short to contain the reset day.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Rules/DataBudget.h"

namespace ombrelith::core {
namespace data_budget_tests {

using std::chrono::hours;
using std::chrono::minutes;

class DataBudgetTest : public ::testing::Test {
 protected:
  const LocalCalendar berlin{"Europe/Berlin"};
  Date at(int y, int m, int d, int h = 0) const { return berlin.date(y, m, d, h); }
};

TEST_F(DataBudgetTest, ResetDayIsLimitedWhenBuiltAndKeptWhenDecoded) {
  // The constructor limits the day to 1...31, so 0 and -5 become 1 and 45 becomes 31. Decoding
  // leaves 40 as stored, which means code reading resetDay cannot rely on that range.
  EXPECT_EQ(DataBudget(1e9, 0).resetDay, 1);
  EXPECT_EQ(DataBudget(1e9, -5).resetDay, 1);
  EXPECT_EQ(DataBudget(1e9, 45).resetDay, 31);
  EXPECT_EQ(DataBudget(1e9, 15).resetDay, 15);

  EXPECT_EQ(json::encodeText(DataBudget(5e9, 15)), R"({"allowance":5000000000,"resetDay":15})");
  auto decoded = json::decodeText<DataBudget>(R"({"allowance":1,"resetDay":40,"extra":true})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->resetDay, 40);
  // Unknown keys are ignored, but a missing allowance makes decoding fail.
  EXPECT_FALSE(json::decodeText<DataBudget>(R"({"resetDay":1})"));
}

TEST_F(DataBudgetTest, PeriodsAcrossShortMonths) {
  struct Case {
    const char* name;
    std::int64_t resetDay;
    Date point, start, end;
  };
  // In a month without the reset day, the reset falls on its last day. For day 31 and 15 March
  // 2027, March's reset on the 31st is still ahead, so the period began at February's, on the
  // 28th. The start belongs to the period: at the reset moment itself the new period is already
  // running.
  const Case cases[] = {
      {"31st, mid-March of a common year", 31, at(2027, 3, 15), at(2027, 2, 28), at(2027, 3, 31)},
      {"31st, mid-March of a leap year", 31, at(2028, 3, 15), at(2028, 2, 29), at(2028, 3, 31)},
      {"31st, on the 31st of March", 31, at(2027, 3, 31, 10), at(2027, 3, 31), at(2027, 4, 30)},
      {"31st, in February", 31, at(2027, 2, 10), at(2027, 1, 31), at(2027, 2, 28)},
      {"30th, in February", 30, at(2027, 2, 10), at(2027, 1, 30), at(2027, 2, 28)},
      {"30th, at the reset moment in February", 30, at(2027, 2, 28), at(2027, 2, 28), at(2027, 3, 30)},
      {"30th, in February of a leap year", 30, at(2028, 2, 10), at(2028, 1, 30), at(2028, 2, 29)},
      {"1st: calendar months", 1, at(2027, 2, 10), at(2027, 2, 1), at(2027, 3, 1)},
      {"1st, across the clock change", 1, at(2027, 3, 31, 23), at(2027, 3, 1), at(2027, 4, 1)},
      // A stored day outside 1...31 counts as the nearest of them.
      {"stored 0", 0, at(2027, 2, 10), at(2027, 2, 1), at(2027, 3, 1)},
      {"stored -4", -4, at(2027, 2, 10), at(2027, 2, 1), at(2027, 3, 1)},
      {"stored 40", 40, at(2027, 3, 15), at(2027, 2, 28), at(2027, 3, 31)},
  };
  for (const auto& c : cases) {
    // The fields are set directly because the constructor would limit 0, -4 and 40 before period()
    // saw them.
    DataBudget budget;
    budget.allowance = 1e9;
    budget.resetDay = c.resetDay;
    const auto period = budget.period(c.point, berlin);
    EXPECT_EQ(period.start, c.start) << c.name;
    EXPECT_EQ(period.end, c.end) << c.name;
  }
  // Consecutive periods touch.
  const DataBudget budget(1e9, 30);
  EXPECT_EQ(budget.period(at(2027, 2, 27, 23), berlin).end, budget.period(at(2027, 2, 28), berlin).start);
}

TEST_F(DataBudgetTest, ShareProjectionAndKey) {
  const DataBudget budget(100e9, 1);
  const DateInterval period{at(2027, 4, 1), at(2027, 5, 1)};  // 30 days
  // 200e9 used of 100e9 gives 2.0, so the fraction is not capped at 1. With a zero allowance it is
  // 0 instead of a division by zero.
  DataBudgetStatus status{budget, period, 200e9, at(2027, 4, 10)};
  EXPECT_EQ(status.fraction(), 2.0);
  status.budget.allowance = 0;
  EXPECT_EQ(status.fraction(), 0);

  status.used = 10e9;
  // There is no projection until 24 hours of the period have passed. At exactly 24 hours, 10e9
  // used in one of 30 days projects to 300e9.
  status.now = period.start + hours(23) + minutes(59);
  EXPECT_EQ(status.projected(), std::nullopt);
  status.now = period.start + hours(24);
  ASSERT_TRUE(status.projected());
  EXPECT_NEAR(*status.projected(), 300e9, 1);

  EXPECT_EQ(status.periodKey(),
            "budget:" + std::to_string(static_cast<std::int64_t>(ReferenceClock::toUnixSeconds(period.start))));
  // The reference date lies 978,307,200 seconds after the Unix epoch, so these starts are -0.5 and
  // -100.7 in Unix time. The key drops the fraction towards zero, giving 0 and -100; rounding down
  // would give -1 and -101.
  EXPECT_EQ((DataBudgetStatus{budget, DateInterval{dateFromReference(-978'307'200.5), {}}, 0, {}}.periodKey()),
            "budget:0");
  EXPECT_EQ((DataBudgetStatus{budget, DateInterval{dateFromReference(-978'307'300.7), {}}, 0, {}}.periodKey()),
            "budget:-100");
}

}  // namespace data_budget_tests
}  // namespace ombrelith::core

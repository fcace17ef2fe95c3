/*
 * Checks the summaries drawn from quarter-hour usage rows: totals for each agent and project,
 * working time for each day, and unbroken stretches of work. The three take the same kind of rows
 * but count differently, since totals add up every agent while the daily time counts parallel
 * agents once. Dates are built in a fixed time zone, so the results do not depend on the machine's
 * own.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Developer/AgentWeek.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace agent_week_tests {

const LocalCalendar berlin("Europe/Berlin");

// The days used lie early in March 2026, before the change to summer time, so each is 24 hours
// long.
Date local(int day, int hour, int minute = 0) { return berlin.date(2026, 3, day, hour, minute); }

AgentUsage row(Date start, std::string agent, std::string project, std::int64_t minutes, double cpu = 0,
               std::uint64_t memory = 0) {
  return AgentUsage{start, std::move(agent), std::move(project), minutes, cpu, memory};
}

TEST(AgentWeek, Totals) {
  // Rows are grouped by agent and project and sorted by minutes, most first, then by agent and
  // project: 45 leads, and the three groups with 30 follow in text order. The last figure counts
  // calendar days in the given zone, so 23:45 and the midnight after it make two days, while two
  // rows on one morning make one.
  const auto totals = AgentWeek::totals(
      {row(local(2, 23, 45), "Claude Code", "web", 15, 30, 100), row(local(3, 0), "Claude Code", "web", 15, 10, 300),
       row(local(3, 10), "Codex", "web", 20, 1, 5), row(local(3, 11), "Codex", "web", 10, 1, 5),
       row(local(4, 9), "Aider", "", 45), row(local(4, 9), "Claude Code", "api", 30)},
      berlin);
  ASSERT_EQ(totals.size(), 4u);
  EXPECT_EQ(totals[0].agent, "Aider");
  // The separator stays even when the project is empty.
  EXPECT_EQ(totals[0].id(), "Aider\x1f");
  EXPECT_EQ(totals[1], (AgentWeek::Total{"Claude Code", "api", 30, 0, 0, 1}));
  EXPECT_EQ(totals[2], (AgentWeek::Total{"Claude Code", "web", 30, 40, 300, 2}));
  EXPECT_EQ(totals[3], (AgentWeek::Total{"Codex", "web", 30, 2, 5, 1}));
  EXPECT_EQ(totals[2].averageCPU(), 40.0 / 30);
  EXPECT_EQ((AgentWeek::Total{"a", "", 0, 5, 0, 0}).averageCPU(), 0);
  EXPECT_TRUE(AgentWeek::totals({}, berlin).empty());
}

TEST(AgentWeek, ByDay) {
  const std::vector<DateInterval> days{{local(2, 0), local(3, 0)},
                                       {local(3, 0), local(4, 0)},
                                       {local(2, 12), local(3, 12)},
                                       {local(9, 0), local(10, 0)}};
  // Within a quarter the busiest row counts, not the sum: 15 and 15 give 15, and 4 and 9 give 9.
  // 20 is cut to the 15 minutes a quarter holds, and -5 counts as 0.
  const auto totals =
      AgentWeek::byDay({row(local(2, 10), "Claude Code", "web", 15), row(local(2, 10), "Codex", "web", 15),
                        row(local(2, 11), "Claude Code", "web", 4), row(local(2, 11), "Codex", "api", 9),
                        row(local(2, 13), "Codex", "api", 20), row(local(2, 14), "Codex", "api", -5),
                        row(local(3, 0), "Codex", "api", 10)},
                       days);
  // Intervals include their start but not their end, so the row at midnight belongs to the 3rd
  // alone. Overlapping intervals are each worked out in full, and one without rows still gives a
  // total of 0.
  EXPECT_EQ(totals, (std::vector<DayTotal>{{local(2, 0), (15 + 9 + 15) * 60.0},
                                           {local(3, 0), 600},
                                           {local(2, 12), (15 + 10) * 60.0},
                                           {local(9, 0), 0}}));
  EXPECT_EQ(AgentWeek::byDay({}, days).size(), 4u);
}

TEST(AgentWeek, Stretches) {
  const Date ten = local(2, 10);
  const std::vector<AgentUsage> rows{
      row(local(2, 10, 30), "Claude Code", "web", 5),
      row(ten, "Claude Code", "web", 15),
      row(local(2, 10, 15), "Claude Code", "web", 10),
      row(local(2, 11, 15), "Claude Code", "web", 3),
      row(ten, "Aider", "x", 1),
      row(dateFromReference(std::numeric_limits<double>::quiet_NaN()), "Claude Code", "web", 3)};
  // The rows arrive unsorted. Quarters at 10:00, 10:15 and 10:30 touch and join into one stretch
  // to 10:45 with 15 + 10 + 5 = 30 minutes, although not all are full. Nothing covers 10:45 to
  // 11:15, so a new stretch begins there. The row whose start is not a number is left out.
  const auto stretches = AgentWeek::stretches(rows);
  EXPECT_EQ(stretches,
            (std::vector<AgentWeek::Stretch>{{"Aider", "x", ten, local(2, 10, 15), 1},
                                             {"Claude Code", "web", ten, local(2, 10, 45), 30},
                                             {"Claude Code", "web", local(2, 11, 15), local(2, 11, 30), 3}}));

  // One agent on two projects in the same quarters: two stretches.
  const auto two = AgentWeek::stretches({row(ten, "Codex", "a", 1), row(ten, "Codex", "b", 2)});
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].start, two[1].start);
  EXPECT_TRUE(AgentWeek::stretches({}).empty());
}

TEST(DayTotal, JsonRoundTrip) {
  const DayTotal total{local(2, 0), 5400};
  // An empty optional never equals a value, so a failed decode fails here too.
  EXPECT_EQ(json::decodeText<DayTotal>(json::encodeText(total)), total);
  EXPECT_EQ(json::encodeText(DayTotal{dateFromReference(800'000'000), 5400.5}),
            R"({"day":800000000,"seconds":5400.5})");
}

}  // namespace agent_week_tests
}  // namespace ombrelith::core

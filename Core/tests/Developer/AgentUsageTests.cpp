/*
 * Checks how snapshots of running agent sessions add up to usage rows, one for each agent and
 * project in a quarter of an hour. Sessions go in with a time, and the rows of the current quarter
 * come back, ready to be stored. The accumulator carries state from call to call, so the order of
 * the calls within a test matters. Seeding with stored rows, or failing to, decides whether a save
 * may replace those rows or has to merge with them.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Developer/AgentUsage.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace agent_usage_tests {

// 2026-01-01 00:00:00 UTC, the start of a quarter.
constexpr double quarterStart = 1'767'225'600;

// Offsets read as seconds into the quarter: 0 to 899 stay in the first one and 900 opens the next.
Date at(double secondsIntoQuarter) { return ReferenceClock::fromUnixSeconds(quarterStart + secondsIntoQuarter); }

// Every session gets the same pid, so rows can be told apart by agent and project alone.
AgentSession session(std::string agent, std::optional<std::string> project, double cpu, std::uint64_t memory) {
  AgentSession s;
  s.pid = 10;
  s.agent = std::move(agent);
  s.project = std::move(project);
  s.cpuPercent = cpu;
  s.memoryBytes = memory;
  return s;
}

// Two sessions of one agent and project in the same minute give one minute, with their figures
// summed: CPU 10 + 5 = 15 and memory 100 + 50 = 150. An absent project becomes the empty text.
TEST(AgentUsageAccumulator, CountsEachMinuteOnce) {
  AgentUsageAccumulator acc;
  EXPECT_TRUE(acc.isNewMinute(at(5)));
  const auto first = acc.add({session("Claude Code", "web", 10, 100), session("Claude Code", "web", 5, 50),
                              session("Codex", std::nullopt, 1, 7)},
                             at(5));
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0], (AgentUsage{at(0), "Claude Code", "web", 1, 15, 150}));
  EXPECT_EQ(first[1], (AgentUsage{at(0), "Codex", "", 1, 1, 7}));

  // 59.9 falls in the same minute as 5, so the add after it is ignored and returns no rows,
  // whatever figures it brings.
  EXPECT_FALSE(acc.isNewMinute(at(59.9)));
  EXPECT_TRUE(acc.add({session("Claude Code", "web", 99, 999)}, at(59.9)).empty());

  // A row whose agent is not running this minute comes back unchanged.
  const auto second = acc.add({session("Claude Code", "web", 20, 120)}, at(60));
  ASSERT_EQ(second.size(), 2u);
  // CPU goes on adding up, 15 + 20 = 35, while memory keeps the higher of the minute sums, 150
  // against 120.
  EXPECT_EQ(second[0], (AgentUsage{at(0), "Claude Code", "web", 2, 35, 150}));
  EXPECT_EQ(second[1], first[1]);

  // A minute without sessions counts as seen; a new quarter drops the old rows.
  EXPECT_TRUE(acc.add({}, at(900)).empty());
  EXPECT_FALSE(acc.isNewMinute(at(930)));
  // 960 is minute 16 but still lies in the quarter from 900 to 1800, so the row starts at 900.
  const auto next = acc.add({session("Codex", "web", 2, 3)}, at(960));
  EXPECT_EQ(next, (std::vector<AgentUsage>{{at(900), "Codex", "web", 1, 2, 3}}));
}

TEST(AgentUsageAccumulator, SortsByAgentThenProject) {
  AgentUsageAccumulator acc;
  const auto rows = acc.add(
      {session("Codex", "web", 0, 0), session("Claude Code", "web", 0, 0), session("Claude Code", "api", 0, 0)}, at(0));
  std::vector<std::pair<std::string, std::string>> keys;
  for (const auto& r : rows) keys.emplace_back(r.agent, r.project);
  EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::string>>{
                      {"Claude Code", "api"}, {"Claude Code", "web"}, {"Codex", "web"}}));
}

TEST(AgentUsageAccumulator, SeedKeepsTheCurrentQuarterAndSavesByReplacing) {
  AgentUsageAccumulator acc;
  EXPECT_TRUE(acc.savesByMerging());  // nothing is known of the stored rows yet
  // The row from the quarter before is dropped. Two rows with the same key are not added together:
  // 7 minutes remain, not 13.
  acc.seed({{at(-900), "Claude Code", "web", 15, 100, 9},
            {at(0), "Claude Code", "web", 6, 60, 500},
            {at(0), "Claude Code", "web", 7, 70, 500}},
           at(420));
  EXPECT_FALSE(acc.savesByMerging());
  // Counting goes on from the seeded row: 7 + 1 = 8 minutes, 70 + 5 = 75 CPU, and the peak stays
  // at 500.
  const auto rows = acc.add({session("Claude Code", "web", 5, 200)}, at(420));
  EXPECT_EQ(rows, (std::vector<AgentUsage>{{at(0), "Claude Code", "web", 8, 75, 500}}));
  EXPECT_FALSE(acc.savesByMerging());
  acc.add({session("Claude Code", "web", 5, 200)}, at(900));
  EXPECT_FALSE(acc.savesByMerging());  // a later quarter has nothing stored yet
}

TEST(AgentUsageAccumulator, MergesWhenStoredRowsAreUnknown) {
  AgentUsageAccumulator failed;
  // The stored rows of this quarter may hold more than memory does, so replacing them could lose
  // minutes; saves must merge until the next quarter begins.
  failed.seedFailed(at(420));
  const auto rows = failed.add({session("Claude Code", "web", 5, 200)}, at(420));
  EXPECT_EQ(rows, (std::vector<AgentUsage>{{at(0), "Claude Code", "web", 1, 5, 200}}));
  EXPECT_TRUE(failed.savesByMerging());
  failed.add({session("Claude Code", "web", 5, 200)}, at(900));
  EXPECT_FALSE(failed.savesByMerging());

  // The clock set back into an earlier quarter: its stored rows were not read.
  AgentUsageAccumulator back;
  back.seed({}, at(900));
  back.add({session("Codex", "", 1, 1)}, at(900));
  back.add({session("Codex", "", 1, 1)}, at(60));
  EXPECT_TRUE(back.savesByMerging());

  // What the store keeps: the larger of each count.
  const AgentUsage stored{at(0), "Claude Code", "web", 7, 70, 100};
  const AgentUsage fresh{at(0), "Claude Code", "web", 1, 5, 200};
  // Larger values are taken, not sums, so merging the same row a second time changes nothing.
  EXPECT_EQ(AgentUsage::merging(stored, fresh), (AgentUsage{at(0), "Claude Code", "web", 7, 70, 200}));
}

TEST(AgentUsageAccumulator, HostileFigures) {
  AgentUsageAccumulator acc;
  const Date nan = dateFromReference(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(acc.isNewMinute(nan));
  EXPECT_TRUE(acc.add({session("Codex", "", 1, 1)}, nan).empty());
  // The calls with a time that is not a number left no trace: the first minute still counts as
  // new.
  EXPECT_TRUE(acc.isNewMinute(at(0)));
  // A seed without a usable time does not count as one, so saves still merge.
  acc.seed({}, nan);
  EXPECT_TRUE(acc.savesByMerging());

  const auto max = std::numeric_limits<std::uint64_t>::max();
  acc.seed({{at(0), "Codex", "", std::numeric_limits<std::int64_t>::max(), 0, 0}}, at(0));
  // Minutes and memory stop at the largest value instead of wrapping round, and a CPU figure that
  // is not a number adds nothing, which leaves 0 + 3 = 3.
  const auto rows = acc.add(
      {session("Codex", "", std::numeric_limits<double>::quiet_NaN(), max), session("Codex", "", 3, max)}, at(0));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].minutes, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(rows[0].cpuTotal, 3);
  EXPECT_EQ(rows[0].peakMemory, max);
}

TEST(AgentUsage, AverageAndJson) {
  // Zero minutes give an average of 0 instead of a division by zero.
  EXPECT_EQ((AgentUsage{at(0), "a", "", 0, 10, 0}).averageCPU(), 0);
  EXPECT_EQ((AgentUsage{at(0), "a", "", 4, 10, 0}).averageCPU(), 2.5);
  const AgentUsage row{at(0), "Claude Code", "web", 3, 12.5, 1u << 30};
  const auto again = json::decodeText<AgentUsage>(json::encodeText(row));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, row);
  // Dates are written as seconds since the start of 2001 in UTC: 1767225600 - 978307200 =
  // 788918400.
  EXPECT_EQ(json::encodeText(row),
            R"({"start":788918400,"agent":"Claude Code","project":"web","minutes":3,"cpuTotal":12.5,)"
            R"("peakMemory":1073741824})");
  // Every key is required, the empty project included.
  EXPECT_FALSE(
      json::decodeText<AgentUsage>(R"({"start":0,"agent":"a","minutes":1,"cpuTotal":0,"peakMemory":0})").has_value());
}

}  // namespace agent_usage_tests
}  // namespace ombrelith::core

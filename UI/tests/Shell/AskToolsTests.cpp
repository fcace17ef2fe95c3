/*
 * Runs the assistant's history tools against in-memory stores and a clock held at 15:00 on 9 March
 * 2026. A call turns its period words into a date range, queries the store and writes one sentence
 * from the rows. The fakes note what was asked and answer with prepared rows, so a test can
 * compare both the sentence and the range, metrics and limit behind it. Those notes describe the
 * latest call, so each check on them has to follow its call directly.
 */
#include <gtest/gtest.h>

#include <optional>

#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Metric.h"
#include "UI/Shell/AskTools.h"

namespace ombrelith::ui {
namespace ask_tools_tests {

using core::Date;
using core::Metric;

// Records what each query asked for and answers a fixed list.
class FakeDaily final : public core::DailyHistoryStore {
 public:
  struct Query {
    std::vector<Metric> metrics;
    Date from, to;
    int limit = 0;
    // True when the query came through appTotals, which takes several metrics, and false when it
    // came through topApps.
    bool volume = false;
  };
  std::vector<core::AppTotal> answer;
  // Once set, it takes precedence over the answer for both ranking queries. The query is still
  // recorded, because the push comes before this check.
  std::optional<core::StoreError> failure;
  std::vector<Query> queries;

  // The empty braces build a successful result holding an empty list, not an error.
  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(Metric, int) override { return {}; }
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(Metric, const std::optional<std::string>&,
                                                                         Date, Date) override {
    return {};
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(Metric metric, Date from, Date to,
                                                                       int limit) override {
    queries.push_back({{metric}, from, to, limit, false});
    if (failure) return std::unexpected(*failure);
    return answer;
  }
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<Metric>& metrics, Date from,
                                                                         Date to, int limit) override {
    queries.push_back({metrics, from, to, limit, true});
    if (failure) return std::unexpected(*failure);
    return answer;
  }
  std::expected<double, core::StoreError> total(const std::vector<Metric>&, Date, Date) override { return 0.0; }
  std::expected<std::optional<Date>, core::StoreError> firstRecorded() override { return std::nullopt; }
};

class FakeAgents final : public core::AgentHistoryStore {
 public:
  std::vector<core::AgentUsage> rows;
  // Empty until agentUsage is first called, so a test may read through it only after a call.
  std::optional<std::pair<Date, Date>> asked;
  std::expected<void, core::StoreError> saveAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  std::expected<void, core::StoreError> mergeAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  // Returns the rows whatever range is asked for. A test can therefore check the range through
  // asked, but not any filtering by date.
  std::expected<std::vector<core::AgentUsage>, core::StoreError> agentUsage(Date from, Date to) override {
    asked = {from, to};
    return rows;
  }
};

core::AppTotal total(const std::string& name, double value) {
  core::AppTotal app;
  app.app.id = "app." + name;
  app.app.name = name;
  app.value = value;
  return app;
}

class AskToolsFixture : public ::testing::Test {
 protected:
  // 9 March 2026, 15:00 in New York: the day after clocks went forward.
  core::LocalCalendar zone{"America/New_York"};
  // Built from zone, so it has to stay declared after it.
  Date now = zone.date(2026, 3, 9, 15, 0, 0);
  AskClock clock = [this] { return now; };
};

TEST_F(AskToolsFixture, PeriodsCoverTheirSpansAndYesterdayIsTheWholeCalendarDayAcrossAClockChange) {
  const Date today = zone.date(2026, 3, 9);
  struct Case {
    std::string period;
    Date from, to;
  };
  // The "last ..." spans are plain seconds, while the day words follow the calendar. Seven days
  // back from 15:00 is therefore 14:00 local time on 2 March, because the clock change lies in
  // between.
  const std::vector<Case> cases = {
      {"last hour", now - std::chrono::seconds(3'600), now},
      {"yesterday", zone.date(2026, 3, 8), today},
      {"last 7 days", now - std::chrono::seconds(604'800), now},
      {"last 30 days", now - std::chrono::seconds(2'592'000), now},
      {"today", today, now},
      {"Yesterday", today, now},  // compared exactly: falls back to today
      {"fortnight", today, now},
  };
  for (const auto& c : cases) {
    const auto range = AskPeriod::of(c.period, now, zone);
    EXPECT_EQ(range.from, c.from) << c.period;
    EXPECT_EQ(range.to, c.to) << c.period;
  }
  // The day the clocks went forward had 23 hours.
  const auto yesterday = AskPeriod::of("yesterday", now, zone);
  // Midnight on 8 March is 05:00 UTC and midnight on 9 March is 04:00 UTC. Taking a fixed 24 hours
  // off today's midnight would start yesterday at 23:00 on 7 March.
  EXPECT_DOUBLE_EQ(core::referenceSeconds(yesterday.to) - core::referenceSeconds(yesterday.from), 23 * 3600.0);
}

TEST_F(AskToolsFixture, AppHistoryRanksByTheFigureAskedAndNamesTheWordsAsGiven) {
  auto store = std::make_shared<FakeDaily>();
  store->answer = {total("Firefox", 12.34), total("Builder", 3)};
  AppHistoryTool tool(store, clock, zone);

  auto cpu = tool.call("cpu", "last hour");
  ASSERT_TRUE(cpu);
  EXPECT_EQ(*cpu, "Top apps by cpu, last hour: Firefox 12.3% CPU on average; Builder 3.0% CPU on average.");
  EXPECT_EQ(store->queries.back().metrics, std::vector{Metric::cpu});
  // The limit the tool itself passes to the store, not the number of rows that came back.
  EXPECT_EQ(store->queries.back().limit, 6);
  EXPECT_EQ(store->queries.back().from, now - std::chrono::seconds(3'600));

  // A figure outside the list ranks by CPU, named as the model gave it.
  EXPECT_TRUE(tool.call("gpu", "today")->starts_with("Top apps by gpu, today: Firefox 12.3% CPU"));
  EXPECT_EQ(store->queries.back().metrics, std::vector{Metric::cpu});

  // Energy puts its unit before the number and shows no decimals, so 12.34 reads as 12, where CPU
  // shows 12.3%.
  EXPECT_EQ(*tool.call("energy", "today"),
            "Top apps by energy, today: Firefox Energy score 12 on average; Builder Energy score 3 on average.");
  EXPECT_EQ(store->queries.back().metrics, std::vector{Metric::energyImpact});

  // Disk and network each combine two directions, so both metrics go to the store in one query.
  tool.call("disk", "today");
  EXPECT_TRUE(store->queries.back().volume);
  EXPECT_EQ(store->queries.back().metrics, (std::vector{Metric::diskRead, Metric::diskWrite}));
  tool.call("network", "today");
  EXPECT_EQ(store->queries.back().metrics, (std::vector{Metric::netIn, Metric::netOut}));
  tool.call("memory", "today");
  EXPECT_EQ(store->queries.back().metrics, std::vector{Metric::memory});

  // No rows is still a successful call, with a sentence that repeats the figure and period. Only a
  // store error makes the result false.
  store->answer.clear();
  EXPECT_EQ(*tool.call("cpu", "today"), "Ombrelith has no cpu history for today.");

  // A store failure ends the call with it.
  store->failure = core::StoreError{};
  EXPECT_FALSE(tool.call("cpu", "today"));
  // The same failure has to come through the wrapped tool, which takes its arguments by name.
  EXPECT_FALSE(tool.tool().call({{"figure", "cpu"}, {"period", "today"}}));
}

TEST_F(AskToolsFixture, DayWordsReadTheirFirstDigit) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"today", 0}, {"yesterday", 1}, {"6 days ago", 6}, {"2 days ago", 2}, {"10 days ago", 1}, {"last week", 0},
      {"", 0}};
  // "10 days ago" gives 1 because reading stops after one digit. Words without a digit give 0,
  // except "yesterday".
  for (const auto& [word, days] : cases) EXPECT_EQ(DayTimelineTool::daysBack(word), days) << word;
}

TEST_F(AskToolsFixture, AgentHistorySumsPerAgentAndProjectAndKeepsTheEightLongest) {
  auto store = std::make_shared<FakeAgents>();
  AgentHistoryTool tool(store, clock, zone);
  EXPECT_EQ(*tool.call("today"), "No coding-agent sessions recorded today.");
  // Today's range starts at local midnight, not at the fixed time of 15:00.
  EXPECT_EQ(store->asked->first, zone.date(2026, 3, 9));

  core::AgentUsage claude;
  claude.start = zone.date(2026, 3, 9, 10);
  claude.agent = "Claude Code";
  claude.project = "ombrelith";
  claude.minutes = 15;
  // Spread over the 15 minutes above, this total gives the 10.0% average in the answer.
  claude.cpuTotal = 150;
  // 512 × 2^20 is 536,870,912 bytes, which the answer shows in decimal megabytes as 537 MB.
  claude.peakMemory = 512ULL << 20;
  core::AgentUsage codex = claude;
  codex.agent = "Codex";
  codex.project = "";
  // Zero minutes would make the average a division by zero, so the tool has to handle this row
  // separately.
  codex.minutes = 0;
  codex.cpuTotal = 0;
  store->rows = {claude, codex};
  const auto answer = *tool.call("today");
  EXPECT_EQ(answer.find("Coding agents, today: Claude Code in ombrelith 15m, 10.0% CPU on average, peak 537 MB; "),
            0U)
      << answer;
  // No project: no " in "; no minutes: an average of zero.
  EXPECT_NE(answer.find("; Codex 0m, 0.0% CPU on average, peak 537 MB."), std::string::npos) << answer;

  store->rows.clear();
  // The minutes run from 15 for p0 down to 7 for p8. Each row has its own project, so none are
  // summed together, and p7 with 8 minutes is the eighth and last one kept.
  for (int i = 0; i < 9; ++i) {
    auto row = claude;
    row.project = "p" + std::to_string(i);
    row.minutes = 15 - i;
    store->rows.push_back(row);
  }
  const auto nine = *tool.call("last 7 days");
  EXPECT_NE(nine.find("p7"), std::string::npos);
  EXPECT_EQ(nine.find("p8"), std::string::npos);  // the shortest is left out
}

}  // namespace ask_tools_tests
}  // namespace ombrelith::ui

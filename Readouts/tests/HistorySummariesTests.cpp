/*
 * Checks the sentences that sum up a day, unusual app use, a week's builds and a week's agent
 * work. The helpers build events, build medians and agent rows around a fixed instant, so the
 * results don't depend on the clock. The duration texts are tested first because the longer
 * sentences contain them. The cases then look at which facts are mentioned, how they are counted
 * and when a fallback sentence takes over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Readouts/HistorySummaries.h"

namespace ombrelith::readouts {
namespace history_summaries_tests {

constexpr const char* historyLocale = "en_US";

// Offsets count from one fixed reference time, so rows given the same offset compare equal.
core::Date historyTime(double seconds) { return core::dateFromReference(820'000'000 + seconds); }

core::DayEvent historyEvent(double at, core::DayEvent::Kind kind) { return {historyTime(at), std::nullopt, kind}; }

// Either median may be absent, which leaves nothing to compare for that project.
core::ProjectBuilds historyBuilds(std::string project, std::string tool, std::optional<double> recent,
                                  std::optional<double> earlier) {
  core::ProjectBuilds builds;
  builds.project = std::move(project);
  builds.tool = std::move(tool);
  builds.recentMedian = recent;
  builds.earlierMedian = earlier;
  return builds;
}

// quarter numbers the quarter-hours: 2 starts 1800 seconds after the base. Rows with the same
// number overlap in time.
core::AgentUsage agentRow(double quarter, std::string agent, std::string project, std::int64_t minutes) {
  core::AgentUsage row;
  row.start = historyTime(quarter * 900);
  row.agent = std::move(agent);
  row.project = std::move(project);
  row.minutes = minutes;
  return row;
}

TEST(HistorySummaries, DurationTexts) {
  struct Case {
    double seconds;
    std::string hoursMinutes;
    std::string hoursMinutesSeconds;
  };
  // 29 seconds round down to 0m and 59 up to 1m. With 3630 the second text may not show 1h 0m 30s,
  // so the half minute rounds up to 1h 1m. Negative and NaN input read as zero.
  const std::vector<Case> cases{
      {0, "0m", "0s"},          {29, "0m", "29s"},
      {45.5, "1m", "46s"},  // whole seconds first, halves away from zero
      {59, "1m", "59s"},        {125, "2m", "2m 5s"},
      {3600, "1h", "1h"},       {3605, "1h", "1h"},    // two units at most: the seconds round into minutes
      {3630, "1h 1m", "1h 1m"}, {3599.9, "1h", "1h"},  // rounding carries into the next unit
      {7500, "2h 5m", "2h 5m"}, {172800, "48h", "48h"},
      {-5, "0m", "0s"},         {std::nan(""), "0m", "0s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(HistorySummaries::hoursMinutes(c.seconds, historyLocale), c.hoursMinutes);
    EXPECT_EQ(HistorySummaries::hoursMinutesSeconds(c.seconds, historyLocale), c.hoursMinutesSeconds);
  }
  // No particular text is required for infinity, just a non-empty one.
  EXPECT_FALSE(HistorySummaries::hoursMinutes(INFINITY, historyLocale).empty());
}

TEST(HistorySummaries, Day) {
  core::DayStoryResult story;
  story.activeSeconds = 7500;
  // One second short of a minute leaves the agents out, although 59 seconds would read 1m as a
  // duration; 60 brings the sentence in.
  story.agentSeconds = 59;
  EXPECT_EQ(HistorySummaries::day(story, true, historyLocale),
            "Today: 2h 5m in use. A quiet day: no slowdowns, alerts or crashes.");
  story.agentSeconds = 60;
  EXPECT_EQ(HistorySummaries::day(story, false, historyLocale),
            "Yesterday: 2h 5m in use. A quiet day: no slowdowns, alerts or crashes. Agents worked 1m.");

  story.agentSeconds = 0;
  // A crash and a hang make 2 crashes. The Busy event is not counted, and any counted event
  // replaces the quiet-day sentence.
  story.events = {historyEvent(0, core::DayEvent::Crash{"Files", false}),
                  historyEvent(10, core::DayEvent::Crash{"Firefox", true}),  // a hang counts as a crash
                  historyEvent(20, core::DayEvent::Busy{90})};
  EXPECT_EQ(HistorySummaries::day(story, true, historyLocale), "Today: 2h 5m in use. 2 crashes.");

  // One event can stand for several alerts: its 3 is added to the count, not 1. The text names
  // slowdowns first, whatever the order of the events.
  story.events.push_back(historyEvent(30, core::DayEvent::AlertFired{"CPU", {}, 3}));
  story.events.push_back(historyEvent(40, core::DayEvent::Slowdown{}));
  EXPECT_EQ(HistorySummaries::day(story, true, historyLocale),
            "Today: 2h 5m in use. 1 slowdown, 3 alerts, and 2 crashes.");
}

TEST(HistorySummaries, Unusual) {
  core::UnusualUsage firefox{core::AppIdentity{"a", "Firefox", std::nullopt, "app", core::AppIdentity::Kind::app},
                             core::Metric::cpu, 35, 0};
  core::UnusualUsage make = firefox;
  make.app.name = "make";
  // The caller supplies the detail without a full stop; unusual puts the app's name before it and
  // the stop after it.
  const HistorySummaries::UnusualDetail detail = [](const core::UnusualUsage& u) {
    return u.app.name == "make" ? std::string("2.4 GB of memory today, 6\u00D7 its usual 400 MB")
                                : std::string("35% of the processor today; it's usually idle");
  };
  // While days of history are still lacking, a finding is held back even though one is passed in.
  EXPECT_EQ(HistorySummaries::unusual({firefox}, 2, detail, historyLocale),
            "Still learning this computer's usual day: 2 more days of history.");
  EXPECT_EQ(HistorySummaries::unusual({}, 0, detail, historyLocale),
            "Nothing out of the ordinary today: every app is close to its usual day.");
  // A negative number of missing days behaves like zero, and the apps come on separate lines in
  // the order given.
  EXPECT_EQ(HistorySummaries::unusual({firefox, make}, -3, detail, historyLocale),
            "Firefox: 35% of the processor today; it's usually idle.\n"
            "make: 2.4 GB of memory today, 6\u00D7 its usual 400 MB.");
}

TEST(HistorySummaries, Builds) {
  const std::vector<core::ProjectBuilds> entries{
      historyBuilds("web", "vite", 40, 30),    // 40 >= 37.5 and 10 s more
      historyBuilds("", "cargo", 12, 2),       // no project: named by its tool
      historyBuilds("api", "gradle", 36, 30),  // 36 is below 37.5
      historyBuilds("lib", "cmake", std::nullopt, 1),
      historyBuilds("big", "bazel", 4000, 3000),
  };
  // The build count decides here: with 0 the entries are not mentioned at all.
  EXPECT_EQ(HistorySummaries::builds(entries, 0, historyLocale), "No builds this week.");
  // The 9 is passed in, while the 5 counts the entries, including lib with no recent median. For
  // big, 4000 seconds is 1h 6m 40s and rounds to 1h 7m.
  EXPECT_EQ(HistorySummaries::builds(entries, 9, historyLocale),
            "This week: 9 builds in 5 projects. Slower: web, 40s against 30s. Slower: cargo, 12s against 2s. "
            "Slower: big, 1h 7m against 50m.");
  EXPECT_EQ(HistorySummaries::builds({entries[3]}, 1, historyLocale), "This week: 1 build in 1 project.");
}

TEST(HistorySummaries, Agents) {
  EXPECT_EQ(HistorySummaries::agents({}, historyLocale), "No agent sessions this week.");
  // A row with zero minutes counts as no session.
  EXPECT_EQ(HistorySummaries::agents({agentRow(0, "claude", "web", 0)}, historyLocale), "No agent sessions this week.");
  // Two agents in one quarter-hour add the larger of their minutes to the
  // total, yet both count for their project.
  const std::vector<core::AgentUsage> rows{agentRow(0, "claude", "web", 10), agentRow(0, "codex", "web", 15),
                                           agentRow(1, "claude", "api", 20), agentRow(2, "codex", "web", 15)};
  // By quarter-hour the total is max(10, 15) + 20 + 15 = 50. For web all its rows add up, 10 + 15
  // + 15 = 40, against 20 for api. Within web codex leads with 30 minutes to 10.
  EXPECT_EQ(HistorySummaries::agents(rows, historyLocale),
            "This week your agents worked 50m, most in web (40m, codex).");
  // The unnamed project has the most minutes, so the "most in" part is left out and web is not put
  // in its place. The total is 70 + 5 = 75 minutes.
  const std::vector<core::AgentUsage> unnamed{agentRow(0, "claude", "", 70), agentRow(1, "codex", "web", 5)};
  EXPECT_EQ(HistorySummaries::agents(unnamed, historyLocale), "This week your agents worked 1h 15m.");
}

}  // namespace history_summaries_tests
}  // namespace ombrelith::readouts

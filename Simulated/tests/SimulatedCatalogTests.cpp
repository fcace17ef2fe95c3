#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Simulated/SimulatedActivity.h"
#include "Simulated/SimulatedCatalog.h"
#include "Simulated/SimulatedSoftwareAndNetwork.h"
#include "Simulated/SimulatedSystemSources.h"
#include "Simulated/SimulatedThirtyDayHistory.h"

namespace ombrelith::simulated {
namespace simulated_catalog_tests {

TEST(SimulatedCatalog, PidsAndIdentitiesByName) {
  EXPECT_EQ(SimulatedCatalog::apps().size(), 8u);
  EXPECT_EQ(SimulatedCatalog::pids("org.mozilla.firefox"), (std::vector<std::int32_t>{400, 401, 402, 403}));
  EXPECT_EQ(SimulatedCatalog::pids("org.gnome.Terminal"), (std::vector<std::int32_t>{800, 801, 802, 803, 804}));
  EXPECT_TRUE(SimulatedCatalog::pids("us.zoom.xos").empty());
  EXPECT_TRUE(SimulatedCatalog::pids("").empty());  // the machine's entry has no bundle id

  const auto zoom = SimulatedCatalog::identity("Zoom");
  EXPECT_EQ(zoom, (core::AppIdentity{"Zoom", "Zoom", std::nullopt, "other", core::AppIdentity::Kind::other}));
  EXPECT_EQ(SimulatedCatalog::identity("Terminal").kind, core::AppIdentity::Kind::terminal);
}

TEST(SimulatedAgentHistory, ShiftsOverAWeek) {
  const core::LocalCalendar utc("UTC");
  // 2 March 2026 is a Monday.
  auto day = [&](int d) { return SimulatedAgentHistory::usage(utc.date(2026, 3, d), utc.date(2026, 3, d + 1), utc); };
  auto count = [](const std::vector<core::AgentUsage>& rows, std::string_view project) {
    return std::ranges::count_if(rows, [&](const auto& row) { return row.project == project; });
  };
  const auto monday = day(2);
  EXPECT_EQ(monday.size(), 26u);
  EXPECT_EQ(monday.front().start, utc.date(2026, 3, 2, 9));
  EXPECT_EQ(monday.back().start, utc.date(2026, 3, 2, 17, 15));
  const auto tuesday = day(3);
  EXPECT_EQ(count(tuesday, "api"), 8);
  EXPECT_EQ(tuesday.size(), 34u);
  EXPECT_EQ(count(day(7), "docs-site"), 5);
  EXPECT_TRUE(day(8).empty());  // Sunday

  double smallest = 1e9;
  for (int d = 2; d <= 8; ++d)
    for (const auto& row : day(d)) {
      EXPECT_EQ(row.minutes, 15);
      smallest = std::min(smallest, row.cpuTotal);
    }
  EXPECT_EQ(smallest, 15);
}

TEST(SimulatedAgentHistory, QuarterBoundaries) {
  const core::LocalCalendar utc("UTC");
  // A start inside a quarter begins at the next one.
  const auto rows = SimulatedAgentHistory::usage(utc.date(2026, 3, 2, 9, 5), utc.date(2026, 3, 2, 9, 31), utc);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].start, utc.date(2026, 3, 2, 9, 15));
  // An end at or before the first quarter gives nothing; a shift's end hour is outside it.
  EXPECT_TRUE(SimulatedAgentHistory::usage(utc.date(2026, 3, 2, 9, 5), utc.date(2026, 3, 2, 9, 15), utc).empty());
  EXPECT_TRUE(SimulatedAgentHistory::usage(utc.date(2026, 3, 2, 12), utc.date(2026, 3, 2, 12, 15), utc).empty());
  // Reversed or unbounded spans give nothing rather than running away.
  EXPECT_TRUE(SimulatedAgentHistory::usage(utc.date(2026, 3, 3), utc.date(2026, 3, 2), utc).empty());
  EXPECT_TRUE(SimulatedAgentHistory::usage(core::dateFromReference(-std::numeric_limits<double>::infinity()),
                                           utc.date(2026, 3, 2), utc)
                  .empty());
}

// The app's read pools are torn down at exit after the function-local
// statics made later than them, and wait for the reads still running: a
// read of the agent history must not find its tables already destroyed.
// The handler is registered before the history is first read, so it runs
// after whatever that first read left to be destroyed at exit.
TEST(SimulatedAgentHistoryDeathTest, StillAnswersWhileTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, nothing read yet
  EXPECT_EXIT(
      {
        static const auto* utc = new core::LocalCalendar("UTC");
        static const auto monday = [] {
          return SimulatedAgentHistory::usage(utc->date(2026, 3, 2), utc->date(2026, 3, 3), *utc);
        };
        std::atexit([] { std::_Exit(monday().size() == 26u ? 0 : 2); });
        if (monday().size() != 26u) std::_Exit(3);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The same for the other tables the simulated reads walk: each read gives
// the same answer from an exit handler as it did before the program ended.
using TableRead = std::size_t (*)();
constexpr TableRead tableReads[] = {
    [] { return SimulatedCatalog::apps().size(); },
    [] { return SimulatedCatalog::pids("org.mozilla.firefox").size(); },
    [] {
      std::size_t letters = 0;  // reads each entry, not only the list's bounds
      for (const auto& app : SimulatedThirtyDayHistory::frontApps()) letters += app.identity.id.size();
      return letters;
    },
    [] {
      static const auto* utc = new core::LocalCalendar("UTC");
      return SimulatedActivityHistory::notifications(utc->date(2026, 2, 20), utc->date(2026, 3, 2, 12), *utc).size();
    },
    [] {
      static const auto* utc = new core::LocalCalendar("UTC");
      return SimulatedActivityHistory::sensorPattern(utc->date(2026, 3, 2, 12), *utc).size();
    },
    [] { return SimulatedNetworkInterfaces().interfaces().size(); },
    [] { return static_cast<std::size_t>(simulatedTopology().coreCount()); },
};

// Registers the handler before any table is first read, reads each one, and
// ends the program: 0 when every read answered the same from the handler.
[[noreturn]] void readTablesThenExit() {
  static auto* first = new std::vector<std::size_t>;
  std::atexit([] {
    for (std::size_t i = 0; i < std::size(tableReads); ++i)
      if (tableReads[i]() != (*first)[i]) std::_Exit(static_cast<int>(10 + i));
    std::_Exit(0);
  });
  for (const auto read : tableReads) {
    first->push_back(read());
    if (first->back() == 0) std::_Exit(3);
  }
  std::exit(1);
}

TEST(SimulatedTablesDeathTest, StillAnswerWhileTheProgramEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, nothing read yet
  EXPECT_EXIT(readTablesThenExit(), ::testing::ExitedWithCode(0), "");
}

TEST(SimulatedAgents, SessionsAndSampleAlertsAgainstTheClock) {
  const core::Date now = core::ReferenceClock::fromUnixSeconds(1'800'000'000);
  core::ManualClock clock(now);
  SimulatedAgentSource agents(clock);
  const auto sessions = *agents.sessions();
  ASSERT_EQ(sessions.size(), 3u);
  EXPECT_EQ(sessions[0].pid, 5101);
  EXPECT_EQ(sessions[0].startedAt, now - std::chrono::seconds(2'520));
  EXPECT_EQ(sessions[2].stopTargets, (std::vector<core::TerminationTarget>{core::TerminationTarget::process(5301),
                                                                           core::TerminationTarget::process(5302)}));

  const auto alerts = SimulatedAlerts::samples(now);
  ASSERT_EQ(alerts.size(), 4u);
  EXPECT_EQ(alerts[0].rule, core::AlertRule::growingMemory);
  EXPECT_EQ(alerts[0].app.id, "org.mozilla.firefox");
  EXPECT_EQ(alerts[3].firedAt, now - std::chrono::seconds(266'400));
  EXPECT_EQ(alerts[3].app.id, "mac");
  EXPECT_EQ(alerts[3].app.name, "Computer");
  EXPECT_NE(alerts[0].id, alerts[1].id);
}

}  // namespace simulated_catalog_tests
}  // namespace ombrelith::simulated

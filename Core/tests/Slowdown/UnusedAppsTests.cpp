/*
 * Checks which running apps UnusedApps::find lists as unused, and in what order. The first test
 * judges one app per row, with times given in days before a fixed now, and covers each limit from
 * both sides. The second passes several apps at once to check ordering, repeated ids and a missing
 * recording start.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Core/Records/Snapshot.h"
#include "Core/Slowdown/UnusedApp.h"

namespace ombrelith::core {
namespace unused_apps_tests {

constexpr double unusedDay = 86'400;
// Day 100 leaves room for the longest look back in the tables, 60 days.
const Date unusedNow = dateFromReference(100 * unusedDay);

Date daysAgo(double days) { return dateFromReference(referenceSeconds(unusedNow) - days * unusedDay); }

AppAggregate unusedAggregate(std::string id, std::string name, std::uint64_t memory, double cpu = 0.2,
                             AppIdentity::Kind kind = AppIdentity::Kind::app) {
  AppAggregate a;
  // The id is copied because it fills three fields; only the name can be moved.
  a.app = AppIdentity{id, std::move(name), id, id, kind};
  a.memoryBytes = memory;
  a.cpuPercent = cpu;
  return a;
}

struct UnusedCase {
  const char* what;
  AppAggregate aggregate;
  // Absent means the app has no entry in the front map.
  std::optional<double> frontDaysAgo;
  std::optional<double> launchDaysAgo;
  double recordingDaysAgo;
  std::optional<double> expectedDays;  // absent: not listed
};

// The latest of front time, launch and recording start counts as the last use: with 4, 10 and 30
// days ago, the app is unused for 4. It is listed from 3 days on, with at least 300,000,000 bytes
// and under 1 % CPU.
TEST(UnusedApps, JudgesEachRunningAppByMemoryIdlenessAndLatestSignOfUse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One second as a fraction of a day, taken off the 3-day limit.
  const double secondLess = 3 - 1 / unusedDay;
  const UnusedCase cases[] = {
      {"front 4 days ago", unusedAggregate("a", "A", 400'000'000), 4, 10, 30, 4},
      {"launched 2 days ago, never in front", unusedAggregate("a", "A", 400'000'000), {}, 2, 30, {}},
      {"only the recording start", unusedAggregate("a", "A", 400'000'000), {}, {}, 5, 5},
      {"exactly the idle limit", unusedAggregate("a", "A", 400'000'000), 3, {}, 30, 3},
      {"a second short of it", unusedAggregate("a", "A", 400'000'000), secondLess, {}, 30, {}},
      {"exactly the smallest memory", unusedAggregate("a", "A", 300'000'000), 4, {}, 30, 4},
      {"a byte less", unusedAggregate("a", "A", 299'999'999), 4, {}, 30, {}},
      {"1 % CPU is doing something", unusedAggregate("a", "A", 400'000'000, 1.0), 4, {}, 30, {}},
      {"0.99 % CPU", unusedAggregate("a", "A", 400'000'000, 0.99), 4, {}, 30, 4},
      {"CPU not a number", unusedAggregate("a", "A", 400'000'000, nan), 4, {}, 30, {}},
      {"a terminal", unusedAggregate("a", "A", 400'000'000, 0, AppIdentity::Kind::terminal), 4, {}, 30, {}},
      {"the system", unusedAggregate("a", "A", 400'000'000, 0, AppIdentity::Kind::system), 4, {}, 30, {}},
      {"a bare process", unusedAggregate("a", "A", 400'000'000, 0, AppIdentity::Kind::other), 4, {}, 30, {}},
      {"kept open on purpose", unusedAggregate("com.spotify.client", "Spotify", 2'000'000'000), 30, {}, 60, {}},
      {"our own app", unusedAggregate("own", "Own", 2'000'000'000), 30, {}, 60, {}},
  };
  for (const auto& c : cases) {
    // Adds the row's name to every failure in this pass of the loop.
    SCOPED_TRACE(c.what);
    std::map<std::string, Date> front;
    if (c.frontDaysAgo) front[c.aggregate.app.id] = daysAgo(*c.frontDaysAgo);
    std::optional<Date> launched;
    if (c.launchDaysAgo) launched = daysAgo(*c.launchDaysAgo);
    const auto found = UnusedApps::find({c.aggregate}, {{c.aggregate.app.id, launched}}, front,
                                        daysAgo(c.recordingDaysAgo), std::string("own"), unusedNow);
    if (!c.expectedDays) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    // Must stop the test on a mismatch, because found[0] is read next.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_DOUBLE_EQ(found[0].unusedFor, *c.expectedDays * unusedDay);
    // lastUsed is the front time only, even when the launch or recording served.
    EXPECT_EQ(found[0].lastUsed.has_value(), c.frontDaysAgo.has_value());
    EXPECT_EQ(found[0].memoryBytes, c.aggregate.memoryBytes);
  }
}

TEST(UnusedApps, NeedsARecordingStartAndOrdersByMemoryThenPlainName) {
  // Two entries share the id "a". If the later one won, "Shadowed" would come second with its
  // 800,000,000 bytes and "Alpha" would be missing.
  const std::vector<AppAggregate> apps{
      unusedAggregate("z", "Zed", 500'000'000), unusedAggregate("b", "beta", 500'000'000),
      unusedAggregate("a", "Alpha", 500'000'000), unusedAggregate("big", "Big", 900'000'000),
      unusedAggregate("a", "Shadowed", 800'000'000)};
  // "ghost" runs but has no aggregate, so it must not appear in the result.
  const std::vector<UnusedApps::Running> running{{"z", {}}, {"b", {}}, {"a", {}}, {"big", {}}, {"ghost", {}}};
  // Without a recording start nothing is listed, however much memory the apps hold.
  EXPECT_TRUE(UnusedApps::find(apps, running, {}, std::nullopt, std::nullopt, unusedNow).empty());

  // With no front or launch times, the recording start 10 days ago is the last sign of use for
  // every app, so all pass the idle limit and only the order is left to check.
  const auto found = UnusedApps::find(apps, running, {}, daysAgo(10), std::nullopt, unusedNow);
  std::vector<std::string> names;
  for (const auto& f : found) names.push_back(f.app.name);
  // The first aggregate of an id wins; upper case sorts before lower case.
  EXPECT_EQ(names, (std::vector<std::string>{"Big", "Alpha", "Zed", "beta"}));
}

}  // namespace unused_apps_tests
}  // namespace ombrelith::core

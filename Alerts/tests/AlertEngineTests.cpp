/*
 * Runs the alert engine on hand-made histories around one fixed moment and checks which alerts
 * come out, in what words and with what state. Small builders shape the points, settings and
 * context; AlertEngine::evaluate turns them into alerts and a new AlertState. State travels only
 * by argument here, so a test that needs an earlier alert passes the returned state, or one it
 * filled in itself, to the next call. Other tests call the measuring, averaging and wording
 * functions directly. Expected texts are compared in full, so a change in rounding or phrasing
 * fails here just as a change in judgement does.
 */
#include <gtest/gtest.h>

#include "Alerts/AlertEngine.h"

namespace ombrelith::alerts {
namespace alert_engine_tests {

using core::AlertRule;
// Binary unit, while the alert texts count in decimal GB: 3.5 * gib is about 3.76e9 bytes, which
// reads as "3.8 GB".
constexpr double gib = 1024.0 * 1024 * 1024;
const core::Date engineNow = core::ReferenceClock::fromUnixSeconds(1'800'000'000);

// The display name differs from the id, so an expected title shows that the name was used, while
// state keys and muting go by the id.
core::AppIdentity appNamed(std::string id) {
  return {id, "App " + id, std::nullopt, "app", core::AppIdentity::Kind::app};
}

// Points every 5 s from `from` seconds before now up to 5 s before now.
std::vector<core::AppActivityPoint> steadyPoints(double from, const core::AppActivityPoint& shape) {
  // Oldest point first. A multiple of 5 ends exactly 5 s before now and gives from / 5 points, so
  // 570 gives 114; anything below 5 gives none. The time in `shape` is overwritten, which is why
  // callers leave it empty.
  std::vector<core::AppActivityPoint> points;
  for (double back = from; back >= 5; back -= 5) {
    auto point = shape;
    point.at = engineNow - core::ReferenceClock::duration(back);
    points.push_back(point);
  }
  return points;
}

// No frontmost app and no usual memory peaks, so neither can hold an alert back unless a test sets
// it.
core::AlertContext contextAt(core::Date now) { return {now, std::nullopt, core::LocalCalendar("UTC"), {}}; }

// Only the given rule enabled, with the default threshold and window.
core::AlertSettings onlyRule(AlertRule rule) {
  // Only the rules listed in core::appRules are switched; whatever else the defaults hold stays as
  // it is.
  auto settings = core::AlertSettings::defaults();
  for (const auto other : core::appRules) settings.rules[other].isEnabled = other == rule;
  return settings;
}

TEST(AlertEngine, HighCPUNeedsNineTenthsOfItsWindowCovered) {
  const auto settings = onlyRule(AlertRule::highCPU);
  const core::AppActivityPoint busy{{}, 90, 0, 0, {}, {}};
  // Nine tenths of the 600 s window is 540 s. Points from 570 s back cover enough of it, although
  // the window's first 30 s have none.
  const auto full =
      AlertEngine::evaluate({{appNamed("com.a"), steadyPoints(570, busy)}}, settings, {}, contextAt(engineNow));
  ASSERT_EQ(full.alerts.size(), 1u);
  EXPECT_EQ(full.alerts[0].rule, AlertRule::highCPU);
  EXPECT_EQ(full.alerts[0].firedAt, engineNow);
  EXPECT_EQ(full.alerts[0].title, "App com.a is using a lot of CPU");
  EXPECT_EQ(full.alerts[0].body, "Averaged 90% for 10 minutes.");
  // This entry, keyed by app id and rule, is what the cooldown reads when the state is passed to a
  // later call.
  EXPECT_EQ(full.state.lastFired.at({"com.a", AlertRule::highCPU}), engineNow);

  // The same load with only 480 s covered stays below 540 s, so a high average alone doesn't fire.
  const auto young =
      AlertEngine::evaluate({{appNamed("com.a"), steadyPoints(480, busy)}}, settings, {}, contextAt(engineNow));
  EXPECT_TRUE(young.alerts.empty());
}

TEST(AlertEngine, GapsCountAtMostThirtySeconds) {
  // 3300 s of points would pass the 3240 s needed for an hour's window, so the hole alone decides
  // the result. It leaves 605 s between the points at 2000 s and 1395 s back; counted as 30 s, the
  // cover is 3300 - 605 + 30 = 2725 s, too little.
  auto points = steadyPoints(3300, {{}, 0, static_cast<std::uint64_t>(2 * gib), 0, {}, {}});
  // A ten-minute hole in the middle, memory climbing after it.
  std::erase_if(points, [](const auto& p) {
    const double back = core::referenceSeconds(engineNow) - core::referenceSeconds(p.at);
    return back < 2000 && back >= 1400;
  });
  // 540 points remain, 261 of them before the hole, so the half-way index 270 lies after it.
  // Adding `i` keeps the memory rising from point to point, so a level stretch can't be the reason
  // for silence.
  for (std::size_t i = points.size() / 2; i < points.size(); ++i)
    points[i].memoryBytes = static_cast<std::uint64_t>(3.5 * gib) + i;
  EXPECT_FALSE(AlertEngine::windowPoints(points, engineNow, 3600));
  EXPECT_TRUE(
      AlertEngine::evaluate({{appNamed("com.a"), points}}, onlyRule(AlertRule::growingMemory), {}, contextAt(engineNow))
          .alerts.empty());
}

TEST(AlertEngine, SustainedRulesNeedFourFifthsOfBucketsButCPUOnlyTheAverage) {
  // Both apps are busy in two points of every five. The CPU figures average 200 * 2 / 5 = 80,
  // which is enough for that rule, while the disk rule also wants four fifths of its buckets at
  // the threshold and gets only two fifths.
  std::vector<core::AppActivityPoint> disk = steadyPoints(300, {});
  std::vector<core::AppActivityPoint> cpu = steadyPoints(600, {});
  for (std::size_t i = 0; i < disk.size(); ++i) disk[i].diskWriteBPS = i % 5 < 2 ? 200e6 : 0;
  for (std::size_t i = 0; i < cpu.size(); ++i) cpu[i].cpuPercent = i % 5 < 2 ? 200 : 0;
  auto settings = core::AlertSettings::defaults();
  const auto result =
      AlertEngine::evaluate({{appNamed("com.a"), disk}, {appNamed("com.b"), cpu}}, settings, {}, contextAt(engineNow));
  ASSERT_EQ(result.alerts.size(), 1u);
  EXPECT_EQ(result.alerts[0].app.id, "com.b");
  EXPECT_EQ(result.alerts[0].rule, AlertRule::highCPU);

  // The first list averages 40 / 5 = 8, below 10, though four of its five values reach the line.
  // Raising one value to 20 brings the average to exactly 10, so both conditions are met at their
  // limits and equality counts as reached.
  const std::vector<double> shortOfIt{10, 10, 10, 10, 0}, fourFifths{20, 10, 10, 10, 0};
  EXPECT_FALSE(AlertEngine::sustainedAverage(shortOfIt, 10));      // the average falls short
  EXPECT_EQ(AlertEngine::sustainedAverage(fourFifths, 10), 10.0);  // exactly four fifths reach it
  // No values give no average, even with a threshold of 0 that a sum of nothing would otherwise
  // meet.
  EXPECT_FALSE(AlertEngine::sustainedAverage(std::span<const double>{}, 0));
}

TEST(AlertEngine, NetworkPicksTheBusierDirection) {
  const auto points = steadyPoints(300, {{}, 0, 0, 0, 12e6, 15e6});
  const auto result =
      AlertEngine::evaluate({{appNamed("com.a"), points}}, onlyRule(AlertRule::heavyNetwork), {}, contextAt(engineNow));
  ASSERT_EQ(result.alerts.size(), 1u);
  EXPECT_EQ(result.alerts[0].body, "Uploading 15.0 MB/s for 5 minutes.");
  // Equal rates in both directions are reported as a download, so a tie has one fixed answer.
  const auto reading =
      AlertEngine::measure(AlertRule::heavyNetwork, onlyRule(AlertRule::heavyNetwork).settings(AlertRule::heavyNetwork),
                           steadyPoints(300, {{}, 0, 0, 0, 12e6, 12e6}), engineNow);
  EXPECT_EQ(reading, AlertEngine::Reading(AlertEngine::NetworkReading{AlertEngine::Direction::download, 12e6}));
}

// Memory from 2 GiB up to `top`, still rising over the last five minutes.
std::vector<core::AppActivityPoint> climbing(double bottom, double top, core::Date now) {
  std::vector<core::AppActivityPoint> points;
  for (int back = 3600; back >= 5; back -= 5) {
    // The newest point is 5 s before now, so the division is by 3600 - 5 = 3595. The share then
    // runs from exactly 0 to exactly 1, and the last point holds `top` itself, which the
    // remembered level is compared with below.
    const double share = (3600.0 - back) / 3595.0;
    points.push_back({now - core::ReferenceClock::duration(back),
                      0,
                      static_cast<std::uint64_t>(bottom + (top - bottom) * share),
                      0,
                      {},
                      {}});
  }
  return points;
}

TEST(AlertEngine, GrowingMemoryRemembersItsLevelAndForgetsIt) {
  const auto settings = onlyRule(AlertRule::growingMemory);
  const core::AlertKey key{"com.a", AlertRule::growingMemory};
  const auto first = AlertEngine::evaluate({{appNamed("com.a"), climbing(2 * gib, 3.5 * gib, engineNow)}}, settings, {},
                                           contextAt(engineNow));
  ASSERT_EQ(first.alerts.size(), 1u);
  EXPECT_NEAR(first.state.levelAtLastAlert.at(key), 3.5 * gib, 1);
  // Growth is measured from the median of the first five minutes, a little above 2 GiB.
  EXPECT_EQ(first.alerts[0].body, "Up 1.5 GB in an hour, now 3.8 GB.");

  // Half an hour after the first alert is still inside the cooldown of one hour, so even a climb
  // well past the old level stays silent.
  const auto soon = engineNow + std::chrono::minutes(30);
  EXPECT_TRUE(AlertEngine::evaluate({{appNamed("com.a"), climbing(2 * gib, 4.6 * gib, soon)}}, settings, first.state,
                                    contextAt(soon))
                  .alerts.empty());  // cooling down

  // Ninety minutes is past the cooldown, so only the remembered 3.5 GiB can hold the alert back.
  // 4.4 GiB is 0.9 GiB above it and stays quiet; 4.6 GiB, 1.1 GiB above, fires again.
  const auto later = engineNow + std::chrono::minutes(90);
  EXPECT_TRUE(AlertEngine::evaluate({{appNamed("com.a"), climbing(3 * gib, 4.4 * gib, later)}}, settings, first.state,
                                    contextAt(later))
                  .alerts.empty());  // grew, but not a whole threshold past the last level
  EXPECT_EQ(AlertEngine::evaluate({{appNamed("com.a"), climbing(3 * gib, 4.6 * gib, later)}}, settings, first.state,
                                  contextAt(later))
                .alerts.size(),
            1u);

  // Memory back down by a threshold forgets the level without an alert.
  auto fell = climbing(2 * gib, 2.4 * gib, later);
  // 2.4 GiB is 1.1 GiB below the remembered level. Dropping the entry lets a later climb be judged
  // afresh and not against the old high mark.
  const auto forgotten = AlertEngine::evaluate({{appNamed("com.a"), fell}}, settings, first.state, contextAt(later));
  EXPECT_TRUE(forgotten.alerts.empty());
  EXPECT_FALSE(forgotten.state.levelAtLastAlert.contains(key));

  auto usual = contextAt(engineNow);
  // The climb of 1.5 GiB is as large as the one that fired at the start, but it ends at 5 GiB,
  // under the app's usual peak of 6 GiB, so it counts as normal for this app.
  usual.usualPeakMemory["com.a"] = 6 * gib;
  EXPECT_TRUE(AlertEngine::evaluate({{appNamed("com.a"), climbing(3.5 * gib, 5 * gib, engineNow)}}, settings, {}, usual)
                  .alerts.empty());
}

TEST(AlertEngine, SkipsQuietHoursMutedSystemAndFrontmostApps) {
  auto settings = onlyRule(AlertRule::highCPU);
  const auto busy = steadyPoints(600, {{}, 90, 0, 0, {}, {}});
  core::AlertState state;
  state.levelAtLastAlert[{"com.a", AlertRule::growingMemory}] = 1;  // stale, yet kept in quiet hours

  auto quiet = settings;
  // The start lies after the end, so the range wraps past midnight: read as minutes of the day it
  // runs from 22:00 to 07:00, and 23:30 falls inside.
  quiet.quietHours = core::QuietHours{1320, 420};
  const auto night = core::LocalCalendar("UTC").date(2027, 1, 15, 23, 30);
  const auto hushed = AlertEngine::evaluate({{appNamed("com.a"), steadyPoints(600, {{}, 90, 0, 0, {}, {}})}}, quiet,
                                            state, contextAt(night));
  EXPECT_TRUE(hushed.alerts.empty());
  EXPECT_EQ(hushed.state, state);

  settings.mutedAppIDs = {"com.muted"};
  auto system = appNamed("system");
  system.kind = core::AppIdentity::Kind::system;
  auto context = contextAt(engineNow);
  context.frontmostAppID = "com.front";
  const std::vector<core::AppActivityHistory> histories{
      {appNamed("com.front"), busy}, {appNamed("com.muted"), busy}, {system, busy}};
  EXPECT_TRUE(AlertEngine::evaluate(histories, settings, {}, context).alerts.empty());
  // Lifting the frontmost exemption frees only that app. The muted and the system app stay skipped
  // with the same busy points, which shows that the three reasons work independently.
  settings.exemptsFrontmostApp = false;
  const auto judged = AlertEngine::evaluate(histories, settings, {}, context);
  ASSERT_EQ(judged.alerts.size(), 1u);
  EXPECT_EQ(judged.alerts[0].app.id, "com.front");
}

TEST(AlertEngine, CooldownHoldsUnlessTheClockWentBack) {
  const auto settings = onlyRule(AlertRule::highCPU);
  const std::vector<core::AppActivityHistory> histories{{appNamed("com.a"), steadyPoints(600, {{}, 90, 0, 0, {}, {}})}};
  const core::AlertKey key{"com.a", AlertRule::highCPU};
  struct Case {
    double firedSecondsAgo;
    bool fires;
  };
  // The limit is inclusive: 3599 s ago still holds, 3600 s ago fires. At -60 the last alert lies
  // in the future, and a plain elapsed-time check would see -60 < 3600 and stay silent until the
  // clock caught up, so that case has to fire.
  for (const auto& c : {Case{3599, false}, Case{3600, true}, Case{-60, true}}) {
    core::AlertState state;
    state.lastFired[key] = engineNow - core::ReferenceClock::duration(c.firedSecondsAgo);
    EXPECT_EQ(AlertEngine::evaluate(histories, settings, state, contextAt(engineNow)).alerts.size(), c.fires ? 1u : 0u)
        << c.firedSecondsAgo;
  }
}

TEST(AlertEngine, OrdersByAppThenRule) {
  auto settings = core::AlertSettings::defaults();
  // Upload is left unset, so the network rule must work from the download figure alone. Each app
  // breaks two rules, which makes both levels of the order visible.
  const auto both = steadyPoints(600, {{}, 90, 0, 0, 20e6, {}});
  const auto result =
      AlertEngine::evaluate({{appNamed("com.a"), both}, {appNamed("com.b"), both}}, settings, {}, contextAt(engineNow));
  std::vector<std::pair<std::string, AlertRule>> order;
  for (const auto& alert : result.alerts) order.emplace_back(alert.app.id, alert.rule);
  EXPECT_EQ(order, (std::vector<std::pair<std::string, AlertRule>>{{"com.a", AlertRule::highCPU},
                                                                   {"com.a", AlertRule::heavyNetwork},
                                                                   {"com.b", AlertRule::highCPU},
                                                                   {"com.b", AlertRule::heavyNetwork}}));
}

TEST(AlertEngine, WindowWording) {
  using std::chrono::seconds;
  struct Case {
    core::Duration window;
    std::string body;
  };
  // Minutes are rounded, with halves going up: 3580 s is 59.7 and becomes 60, 90 s is 1.5 and
  // becomes 2, 30 s becomes 1 and not 0. Only 60 minutes turns into "an hour"; 5400 s stays at 90
  // minutes.
  for (const auto& c :
       {Case{seconds(3600), "Averaged 84% for an hour."}, Case{seconds(3580), "Averaged 84% for an hour."},
        Case{seconds(600), "Averaged 84% for 10 minutes."}, Case{seconds(30), "Averaged 84% for 1 minute."},
        Case{seconds(90), "Averaged 84% for 2 minutes."}, Case{seconds(5400), "Averaged 84% for 90 minutes."}})
    EXPECT_EQ(AlertEngine::averagedBody("84%", c.window), c.body);
  // A figure that would round to 0% is worded as "<1%", so the text never claims that there was no
  // load.
  const auto [title, body] = AlertEngine::texts(AlertEngine::CPUReading{0.3}, appNamed("x"), seconds(600));
  EXPECT_EQ(body, "Averaged <1% for 10 minutes.");
  // The count's noun agrees with it wherever a figure comes first.
  EXPECT_EQ(AlertEngine::networkBody(15e6, false, seconds(60)), "Downloading 15.0 MB/s for 1 minute.");
  EXPECT_EQ(AlertEngine::networkBody(15e6, true, seconds(120)), "Uploading 15.0 MB/s for 2 minutes.");
}

}  // namespace alert_engine_tests
}  // namespace ombrelith::alerts

/*
 * Pins down the system alert rules at three depths. The rule functions turn plain facts into
 * candidates, and their thresholds, ids, order and texts are checked without any stored state. The
 * gate then takes the same facts with settings and the state of earlier alerts, and gives back the
 * alerts that fire together with the state to keep for the next run. At the end a real monitor
 * runs over a fake store and deliverer that share one call log, so the order of saving, recording
 * and delivering can be compared. A separate heat check, fed with a series of snapshots, covers
 * how often heat is judged. Times hang on one fixed instant and UTC, so the results don't depend
 * on the clock or zone of the machine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "Alerts/AlertMonitor.h"
#include "Alerts/SystemAlertRules.h"

namespace ombrelith::alerts {
namespace system_alert_rules_tests {

using core::AlertRule;
using Candidate = SystemAlertRules::Candidate;

// 2027-01-15 10:00:00 UTC, a Friday.
const core::Date rulesNow = core::ReferenceClock::fromUnixSeconds(1'800'000'000 - 1'800'000'000 % 86'400 + 36'000);

core::AppIdentity rulesApp(std::string id, std::string name) {
  return {std::move(id), std::move(name), std::nullopt, "app", core::AppIdentity::Kind::app};
}

// Joins the three sources of candidates in a fixed order: leading, general, agent sessions. Tests
// index into the result, so changing this order moves their expectations. No gate is applied here:
// cooldowns, mutes, quiet hours and the enabled flags play no part, which is why a rule that is
// off by default can still show up as a proposal.
std::vector<Candidate> proposalsOf(const SystemAlertInputs& inputs,
                                   const core::AlertSettings& settings = core::AlertSettings::defaults()) {
  auto all = SystemAlertRules::leadingCandidates(inputs, settings);
  for (auto& c : SystemAlertRules::candidates(inputs, settings)) all.push_back(std::move(c));
  for (auto& c : SystemAlertRules::agentCandidates(inputs.agentSessions, settings, rulesNow)) all.push_back(c);
  return all;
}

// Keeps order and duplicates, so a comparison with a list of ids also proves the order and that
// nothing was proposed twice.
std::vector<std::string> idsOf(const std::vector<Candidate>& candidates) {
  std::vector<std::string> ids;
  for (const auto& c : candidates) ids.push_back(c.app.id);
  return ids;
}

// Builds a status for January 2027, a period of 31 days, with an allowance of 10 GB. A fraction of
// 0.829 gives 8.29 GB used, and `daysIn` may be fractional: 0.5 is noon on the first day.
core::DataBudgetStatus budgetAt(double usedFraction, double daysIn) {
  core::DataBudgetStatus status;
  status.budget = {10'000'000'000, 1};
  status.period = {core::ReferenceClock::fromUnixSeconds(1'798'761'600),   // 2027-01-01 UTC
                   core::ReferenceClock::fromUnixSeconds(1'801'440'000)};  // 2027-02-01 UTC
  status.used = usedFraction * status.budget.allowance;
  // The time comes from the period's start and not from `rulesNow`, so the pace depends on
  // `daysIn` alone.
  status.now = status.period.start + core::ReferenceClock::duration(daysIn * 86'400);
  return status;
}

// The start time becomes part of the identity the rules make for a session, so the tests depend on
// its exact value.
core::AgentSession agentSession(double hoursRunning, std::uint64_t memory) {
  core::AgentSession session;
  session.pid = 4242;
  session.agent = "Claude Code";
  // The extra 0.75 s puts the start off a whole second. One hour before `rulesNow` (1800007200)
  // becomes 1800003599.25, and the expected id ends in 1800003599, so the fraction is cut off and
  // not rounded. It also leaves the session just past the given number of hours.
  session.startedAt = rulesNow - core::ReferenceClock::duration(hoursRunning * 3'600 + 0.75);
  session.memoryBytes = memory;
  return session;
}

// Each case: facts that sit on one side of a rule's default threshold, and
// the identities proposed.
struct BoundaryCase {
  // Printed when the case fails, since the loop shares one expectation among all cases.
  const char* name;
  // Receives freshly made inputs and sets just the facts its case is about; the rest stay at their
  // defaults and must propose nothing.
  std::function<void(SystemAlertInputs&)> fill;
  std::vector<std::string> proposed;
};

// Thresholds differ in which side the exact value falls on. Battery, days until full, hotspot use,
// hot minutes and the data budget propose at the exact value, while free disk space must be below
// it: 10'000'000'000 bytes gives nothing and one byte less gives the alert.
TEST(SystemAlertRules, EachRuleProposesOnlyFromItsThreshold) {
  const std::vector<BoundaryCase> cases{
      {"battery at the threshold",
       [](auto& in) {
         in.devices = {{"aa", "Mouse", {}, 15}, {"bb", "Pad", {}, 16}};
       },
       {"device:aa"}},
      {"battery not a number",
       [](auto& in) {
         // A comparison with NaN is false, so a check written as "not above the threshold" would
         // let this device through. The case guards against such a rewrite.
         in.devices = {{"aa", "Mouse", {}, std::nan("")}};
       },
       {}},
      {"disk filling at 14 days", [](auto& in) { in.diskDaysUntilFull = 14; }, {"mac:disk"}},
      {"disk filling later", [](auto& in) { in.diskDaysUntilFull = 14.01; }, {}},
      {"free space equal to the threshold", [](auto& in) { in.diskFreeBytes = 10'000'000'000; }, {}},
      {"free space one byte less", [](auto& in) { in.diskFreeBytes = 9'999'999'999; }, {"mac:disk"}},
      {"crashes",
       [](auto& in) {
         // The expected order is a before b, although b comes first here and has more crashes, so
         // neither input order nor count decides. The app with 2 crashes stays below the
         // threshold.
         in.crashes = {{rulesApp("b", "B"), 5}, {rulesApp("a", "A"), 3}, {rulesApp("c", "C"), 2}};
       },
       {"a", "b"}},
      {"awake unknown", [](auto& in) { in.awakeBecause = {"caffeinate"}; }, {}},
      {"awake false",
       [](auto& in) {
         // An overnight fact that is false must behave like one that is absent: the names in
         // `awakeBecause` only explain an alert and can't cause one.
         in.awakeOvernight = false;
         in.awakeBecause = {"caffeinate"};
       },
       {}},
      {"awake", [](auto& in) { in.awakeOvernight = true; }, {"mac:sleep"}},
      {"hotspot",
       [](auto& in) {
         in.hotspotUsage = {{rulesApp("x", "X"), 200'000'000}, {rulesApp("y", "Y"), 199'999'999}};
       },
       {"x"}},
      {"hot for the threshold", [](auto& in) { in.hotMinutes = 5; }, {"mac:heat"}},
      {"hot a little less", [](auto& in) { in.hotMinutes = 4.99; }, {}},
      {"offline", [](auto& in) { in.offlineFor = 60; }, {"mac:network"}},
      {"data budget at 79.9 %", [](auto& in) { in.dataBudget = budgetAt(0.799, 3); }, {}},
      {"data budget at 80 %", [](auto& in) { in.dataBudget = budgetAt(0.80, 3); }, {"budget:1798761600:warn"}},
      {"data budget without allowance",
       [](auto& in) {
         // The usage is worked out first, as 20 GB, and the allowance is zeroed afterwards. The
         // rule thus meets real usage against no allowance, where a share can't be computed, and
         // must propose nothing.
         in.dataBudget = budgetAt(2, 3);
         in.dataBudget->budget.allowance = 0;
       },
       {}},
      {"agent over memory only",
       [](auto& in) { in.agentSessions = {agentSession(1, 8'589'934'592)}; },
       {"agent:4242@1800003599"}},
  };
  // New inputs for each case keep the facts of one from leaking into the next.
  for (const auto& c : cases) {
    SystemAlertInputs inputs;
    c.fill(inputs);
    EXPECT_EQ(idsOf(proposalsOf(inputs)), c.proposed) << c.name;
  }
}

// Covers the rounding in the texts. 0.4 days still reads as 1 day and 4.5 hot minutes read as 5,
// while 13 days read as 1 week because the part week is dropped.
TEST(SystemAlertRules, TextsCarryTheirFigures) {
  SystemAlertInputs inputs;
  inputs.diskName = "Data";
  inputs.diskDaysUntilFull = 0.4;
  inputs.hotMinutes = 4.5;
  inputs.awakeOvernight = true;
  inputs.awakeBecause = {"caffeinate", "Firefox"};
  auto settings = core::AlertSettings::defaults();
  // 4.5 minutes would not reach the default threshold of 5, so it is lowered to get a heat
  // candidate at all.
  settings.rules[AlertRule::overheating].threshold = 4;
  const auto proposed = proposalsOf(inputs, settings);
  ASSERT_EQ(proposed.size(), 3u);
  EXPECT_EQ(proposed[0].title, "Data is filling up");
  EXPECT_EQ(proposed[0].body, "At this rate it's full in about 1 day. Storage shows what's taking the space.");
  EXPECT_EQ(proposed[0].app, SystemAlertRules::madeIdentity("mac:disk", "Data"));
  EXPECT_EQ(proposed[1].body, "Keeping it awake now: caffeinate and Firefox.");
  EXPECT_EQ(proposed[2].title, "Your computer is running hot");
  EXPECT_EQ(proposed[2].body, "Slowed down to cool for 5 of the last 10 minutes.");
  EXPECT_EQ(SystemAlertRules::heatBody(5, "Xcode"),
            "Slowed down to cool for 5 of the last 10 minutes. Working hardest: Xcode.");

  // Clears every earlier fact, so the disk candidate is the only one and index 0 is certain to be
  // it.
  inputs = {};
  inputs.diskDaysUntilFull = 13;
  EXPECT_EQ(proposalsOf(inputs)[0].body,
            "At this rate it's full in about 1 week. Storage shows what's taking the space.");
}

// The body is put together from optional parts, so each combination of project and agent needs its
// own grammar. 630 seconds are 10.5 minutes and are worded as 11.
TEST(SystemAlertRules, RunawayBodiesJoinWhatIsKnown) {
  core::RunawayReport stuck{{7, "node", "com.term", core::RunawayWatch::Stuck{630}},
                            rulesApp("com.term", "Terminal"),
                            std::nullopt,
                            std::nullopt};
  auto candidate = SystemAlertRules::runawayCandidate(stuck);
  EXPECT_EQ(candidate.app.id, "com.term");
  EXPECT_EQ(candidate.title, "node is stuck at full speed");
  EXPECT_EQ(candidate.body, "A full core for 11 minutes. Quit it from the CPU tab if it isn't meant to be busy.");

  stuck.project = "shop";
  stuck.agent = "Codex";
  EXPECT_EQ(SystemAlertRules::runawayCandidate(stuck).body,
            "A full core for 11 minutes. It runs in shop, started by Codex. Quit it from the CPU tab if it isn't "
            "meant to be busy.");
  // With the project gone the agent can't trail after "It runs in" and gets a sentence of its own.
  stuck.project.reset();
  EXPECT_EQ(SystemAlertRules::runawayCandidate(stuck).body,
            "A full core for 11 minutes. Codex started it. Quit it from the CPU tab if it isn't meant to be busy.");

  // The unsigned suffix matters: 3 shifted by 30 is 3'221'225'472, which fits 32 unsigned bits but
  // not a signed int. The texts count in decimal gigabytes, so these binary sizes read as 3.2 GB
  // and 1.1 GB.
  core::RunawayReport leak{
      {7, "java", "x", core::RunawayWatch::Leaking{3u << 30, 1u << 30}}, rulesApp("x", "X"), "api", std::nullopt};
  EXPECT_EQ(SystemAlertRules::runawayCandidate(leak).title, "java's memory keeps climbing");
  EXPECT_EQ(SystemAlertRules::runawayCandidate(leak).body,
            "Now 3.2 GB, up 1.1 GB in 30 minutes. It runs in api. Quit it from the CPU tab if it isn't meant to be "
            "busy.");
}

// The score is today's value divided by the usual one. App a appears twice, with 6 for memory and
// 9 for processor, and keeps the 9, which is why its body must speak of the processor. An app with
// no usual value sorts ahead of any ratio.
TEST(SystemAlertRules, UnusualUsageKeepsTheHighestScoreOfEachAppAboveItsFloor) {
  const auto a = rulesApp("a", "A");
  const std::vector<core::UnusualUsage> unusual{
      {a, core::Metric::memory, 6'000'000'000, 1'000'000'000},       // score 6
      {a, core::Metric::cpu, 90, 10},                                // score 9
      {rulesApp("b", "B"), core::Metric::memory, 1'000'000'000, 0},  // under the memory floor
      {rulesApp("c", "C"), core::Metric::cpu, 30, 10},               // ratio 3, under the threshold
      {rulesApp("d", "D"), core::Metric::energy, 1'000, 0},          // no usual: far by definition
  };
  const auto found = SystemAlertRules::unusualCandidates(unusual, 4);
  ASSERT_EQ(idsOf(found), (std::vector<std::string>{"d", "a"}));
  EXPECT_EQ(found[1].title, "A is out of the ordinary today");
  EXPECT_NE(found[1].body.find("processor"), std::string::npos) << found[1].body;
}

TEST(SystemAlertRules, DataBudgetWordsTheShareAndThePace) {
  // Full use is reported even though the threshold of 120 % isn't reached, and it comes alone,
  // without a warning beside it. The id holds the period's start, so the next month gets a new
  // key.
  auto over = SystemAlertRules::dataBudgetCandidates(budgetAt(1.0, 3), 120);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].app.id, "budget:1798761600:over");
  EXPECT_EQ(over[0].title, "You've used your data budget");
  EXPECT_EQ(over[0].body, "10.0 GB of 10.0 GB this month. It resets on Feb 1. The Network tab shows which apps used it.");

  // The title cuts 82.9 % down to 82 while the body rounds 8.29 GB to 8.3. The pace is 8.29 GB
  // over 2 days, times 31 days, which is about 128 GB. Half a day in, the same usage gets no
  // forecast.
  const auto thirdDay = SystemAlertRules::dataBudgetCandidates(budgetAt(0.829, 2), 80);
  ASSERT_EQ(thirdDay.size(), 1u);
  EXPECT_EQ(thirdDay[0].title, "82% of your data budget used");
  EXPECT_EQ(thirdDay[0].body, "8.3 GB of 10.0 GB this month. At this pace, 128 GB by Feb 1.");
  const auto firstDay = SystemAlertRules::dataBudgetCandidates(budgetAt(0.829, 0.5), 80);
  EXPECT_EQ(firstDay[0].body, "8.3 GB of 10.0 GB this month.");
}

// Both candidates carry the same identity and differ in their rule, so each has its own cooldown
// key. The long-session body gives the memory held, and the memory body names the busiest children
// instead.
TEST(SystemAlertRules, AgentSessionOverBothThresholdsGivesBothLongFirst) {
  auto settings = core::AlertSettings::defaults();
  settings.rules[AlertRule::agentLongSession].threshold = 4;
  auto session = agentSession(4, 9'000'000'000);
  session.project = "shop";
  session.busiestChildren = {"node", "esbuild"};
  auto found = SystemAlertRules::agentCandidates({session}, settings, rulesNow);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].rule, AlertRule::agentLongSession);
  EXPECT_EQ(found[0].title, "Claude Code has been running for 4h");
  EXPECT_EQ(found[0].body, "It works in shop. Its processes hold 9.0 GB now. The Agents page shows it, with Stop.");
  EXPECT_EQ(found[1].rule, AlertRule::agentMemory);
  EXPECT_EQ(found[1].app, found[0].app);
  EXPECT_EQ(found[1].body, "It works in shop. Busiest: node and esbuild. The Agents page shows it, with Stop.");

  // A threshold of zero switches a rule off by itself.
  settings.rules[AlertRule::agentMemory].threshold = 0;
  session.project.reset();
  session.busiestChildren.clear();
  found = SystemAlertRules::agentCandidates({session}, settings, rulesNow);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].rule, AlertRule::agentLongSession);
  // A tiny threshold brings the memory rule back, now for a session without project or children,
  // so that just the closing sentence is left of the body.
  settings.rules[AlertRule::agentMemory].threshold = 1;
  EXPECT_EQ(SystemAlertRules::agentCandidates({session}, settings, rulesNow)[1].body,
            "The Agents page shows it, with Stop.");
}

// Outdated and deprecated items are dropped, and the rest keep their input order. The same package
// yields three candidates here, so repeats are not merged at this step.
TEST(SystemAlertRules, SoftwareAlertsOnlyForVulnerableOrUnsupported) {
  core::InstalledSoftware package;
  package.name = "openssl@3";
  package.version = "1.2.3";
  package.vulnerabilities = {{"CVE-1", core::Vulnerability::Severity::critical, ""},
                             {"CVE-2", core::Vulnerability::Severity::high, ""},
                             {"CVE-3", core::Vulnerability::Severity::critical, ""},
                             {"CVE-4", core::Vulnerability::Severity::critical, ""}};
  using Concern = core::SoftwareConcern;
  // The count in the text covers vulnerabilities of the concern's severity: three of the four are
  // critical. Only the first two of those are named, so CVE-2 is left out for being high and CVE-4
  // for being third.
  const std::vector<SoftwareAttention> items{
      {package, {Concern::Vulnerable{core::Vulnerability::Severity::critical}}},
      {package, {Concern::Outdated{}}},
      {package, {Concern::Unsupported{}}},
      {package, {Concern::Unsupported{core::ReferenceClock::fromUnixSeconds(1'767'225'600)}}},  // 2026-01-01
      {package, {Concern::Deprecated{}}},
  };
  const auto found = SystemAlertRules::softwareCandidates(items);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].app.id, "software:" + package.id());
  EXPECT_EQ(found[0].title, "openssl@3 has a critical vulnerability");
  EXPECT_EQ(found[0].body, "Version 1.2.3: 3 known (CVE-1, CVE-3). Checkup shows how to update it.");
  EXPECT_EQ(found[1].title, "openssl@3 no longer gets security fixes");
  EXPECT_EQ(found[1].body, "Homebrew no longer supports it. Checkup shows how to update it.");
  EXPECT_EQ(found[2].body, "Its support ended Jan 1, 2026. Checkup shows how to update it.");
}

// ---- The gate --------------------------------------------------------------------

AlertEvaluation evaluateAt(const SystemAlertInputs& inputs, core::Date now, const core::AlertState& state = {},
                           const core::AlertSettings& settings = core::AlertSettings::defaults()) {
  // The calendar is fixed to UTC so that quiet hours are compared with the 10:00 of `rulesNow` on
  // any machine.
  return SystemAlertRules::evaluate(settings, inputs, state.lastFired, state.levelAtLastAlert, now,
                                    core::LocalCalendar("UTC"));
}

TEST(SystemAlertGate, CooldownHoldsUntilItsEndAndNotWhenTheClockWentBack) {
  SystemAlertInputs low;
  low.diskFreeBytes = 1'000;
  const auto first = evaluateAt(low, rulesNow);
  ASSERT_EQ(first.alerts.size(), 1u);
  EXPECT_EQ(first.alerts[0].firedAt, rulesNow);
  const core::AlertKey key{"mac:disk", AlertRule::diskLow};
  EXPECT_EQ(first.state.lastFired.at(key), rulesNow);

  const auto day = core::ReferenceClock::duration(86'400);
  // One second before the day is over the alert is still held back; at exactly 86'400 seconds it
  // fires again.
  EXPECT_TRUE(evaluateAt(low, rulesNow + day - core::ReferenceClock::duration(1), first.state).alerts.empty());
  EXPECT_EQ(evaluateAt(low, rulesNow + day, first.state).alerts.size(), 1u);

  // A last alert "in the future" (the clock was set back) holds nothing back.
  const auto back = evaluateAt(low, rulesNow - day, first.state);
  ASSERT_EQ(back.alerts.size(), 1u);
  // The stored time moves back with the clock. If the later time stayed, the next runs would again
  // find a last alert in the future and the cooldown would hold nothing.
  EXPECT_EQ(back.state.lastFired.at(key), rulesNow - day);

  // The disk's two rules share the identity but not the key.
  SystemAlertInputs filling;
  filling.diskDaysUntilFull = 2;
  EXPECT_EQ(evaluateAt(filling, rulesNow, first.state).alerts.size(), 1u);
}

// The key is made of the app's id and the rule, so a changed display name doesn't get round the
// cooldown: the second crash entry is dropped within the same run and the first one's name stays.
// Runaway processes have no cooldown, so two equal reports both fire, told apart by their alert
// ids.
TEST(SystemAlertGate, RepeatsInOneRunFireOnlyWithoutCooldown) {
  SystemAlertInputs inputs;
  const auto app = rulesApp("com.x", "X");
  core::RunawayReport report{{1, "node", "com.x", core::RunawayWatch::Stuck{700}}, app, std::nullopt, std::nullopt};
  inputs.runaways = {report, report};
  auto renamed = app;
  renamed.name = "X Beta";
  inputs.crashes = {{app, 4}, {renamed, 6}};
  const auto result = evaluateAt(inputs, rulesNow);
  ASSERT_EQ(result.alerts.size(), 3u);
  EXPECT_EQ(result.alerts[0].rule, AlertRule::appCrashing);
  EXPECT_EQ(result.alerts[0].app.name, "X");
  EXPECT_EQ(result.alerts[1].rule, AlertRule::runawayProcess);
  EXPECT_EQ(result.alerts[2].rule, AlertRule::runawayProcess);
  EXPECT_NE(result.alerts[1].id, result.alerts[2].id);
}

// A dropped alert must leave no trace in the state. If its time were recorded, the alert would
// stay held back by a cooldown after quiet hours end or the app is unmuted, though nobody had seen
// it.
TEST(SystemAlertGate, QuietHoursDisabledRulesAndMutesDropSilently) {
  SystemAlertInputs inputs;
  inputs.hotMinutes = 8;
  inputs.offlineFor = 600;
  inputs.awakeOvernight = true;
  core::AlertState state;
  const core::AlertKey network{"mac:network", AlertRule::connectionLost};
  state.lastFired[network] = rulesNow - core::ReferenceClock::duration(7'200);
  state.levelAtLastAlert[{"com.a", AlertRule::growingMemory}] = 123;

  auto settings = core::AlertSettings::defaults();
  // Minutes since midnight: 540 to 660, with `rulesNow` at minute 600.
  settings.quietHours = core::QuietHours{9 * 60, 11 * 60};
  const auto quiet = evaluateAt(inputs, rulesNow, state, settings);
  EXPECT_TRUE(quiet.alerts.empty());
  EXPECT_EQ(quiet.state, state);

  // connectionLost is off by default; muting "mac:heat" silences only heat.
  settings.quietHours.reset();
  settings.mutedAppIDs = {"mac:heat"};
  const auto gated = evaluateAt(inputs, rulesNow, state, settings);
  ASSERT_EQ(gated.alerts.size(), 1u);
  EXPECT_EQ(gated.alerts[0].rule, AlertRule::notSleeping);
  EXPECT_EQ(gated.state.lastFired.at(network), state.lastFired.at(network));
  EXPECT_EQ(gated.state.levelAtLastAlert, state.levelAtLastAlert);

  // The last network alert was two hours ago, which is past that rule's cooldown, so it now joins
  // the overnight alert while heat stays muted.
  settings.rules[AlertRule::connectionLost].isEnabled = true;
  EXPECT_EQ(evaluateAt(inputs, rulesNow, state, settings).alerts.size(), 2u);
  EXPECT_EQ(SystemAlertRules::cooldown(AlertRule::highCPU), 86'400);
  // 40 days, longer than any calendar month. With the period's start in the id, each budget alert
  // comes at most once for its period.
  EXPECT_EQ(SystemAlertRules::cooldown(AlertRule::dataBudget), 3'456'000);
}

// Feeds a hot snapshot every 10 seconds. The check carries state from call to call, so the first
// result comes at 300 s, when five hot minutes have gathered, and the next at 360 s; 370 to 400 s
// are too close to that one.
TEST(HeatCheck, JudgesAtMostOnceAMinuteWhileHot) {
  HeatCheck check;
  const double start = 1'800'000'000;
  core::Snapshot snapshot;
  snapshot.system.thermal = core::ThermalPressure::serious;
  snapshot.apps.push_back({});
  snapshot.apps[0].app = rulesApp("com.busy", "Busy");
  snapshot.apps[0].cpuPercent = 80;
  std::vector<double> judged;
  for (double t = 0; t <= 400; t += 10) {
    snapshot.at = core::ReferenceClock::fromUnixSeconds(start + t);
    if (auto inputs = check.inputs(snapshot, 5)) {
      judged.push_back(t);
      EXPECT_EQ(inputs->hotBusiest, "Busy");
      EXPECT_EQ(inputs->diskName, SystemAlertInputs::defaultDiskName);
      EXPECT_GE(*inputs->hotMinutes, 5);
    }
  }
  EXPECT_EQ(judged, (std::vector<double>{300, 360}));

  // A snapshot dated before the last judgement is judged at once.
  snapshot.at = core::ReferenceClock::fromUnixSeconds(start + 380);
  // 380 is 20 seconds after the judgement at 360, so even a threshold of 0 gives nothing. 350 lies
  // before it, as after a clock set back, and becomes the new reference for the minute.
  EXPECT_FALSE(check.inputs(snapshot, 0));
  snapshot.at = core::ReferenceClock::fromUnixSeconds(start + 350);
  EXPECT_TRUE(check.inputs(snapshot, 0));
  EXPECT_EQ(check.checkedAt(), snapshot.at);
}

// ---- Through the monitor -----------------------------------------------------------

class RulesStore final : public core::AlertStateStore {
 public:
  core::AlertState stored;
  // Shared with the deliverer, which writes to the same list; with separate logs the order of
  // saving against delivering could not be seen.
  std::vector<std::string> calls;
  std::expected<core::AlertState, core::StoreError> loadState() override {
    calls.push_back("load");
    return stored;
  }
  std::expected<void, core::StoreError> saveState(const core::AlertState& state) override {
    calls.push_back("save");
    stored = state;
    return {};
  }
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t) override { return {}; }
  std::expected<void, core::StoreError> recordAlert(const core::Alert& alert) override {
    calls.push_back("record " + alert.app.id);
    return {};
  }
};

class RulesDeliverer final : public core::AlertDeliverer {
 public:
  explicit RulesDeliverer(std::shared_ptr<RulesStore> store) : store_(std::move(store)) {}
  std::expected<void, core::DeliveryError> deliver(const core::Alert& alert) override {
    store_->calls.push_back("deliver " + alert.app.id);
    return {};
  }

 private:
  std::shared_ptr<RulesStore> store_;
};

// The state must be on disk before the alert goes out: if the app ended in between, the other
// order would send the same alert again at the next start.
TEST(SystemAlertGate, MonitorSavesTheStateBeforeDeliveringAndKeepsItsCooldowns) {
  auto store = std::make_shared<RulesStore>();
  // Ten minutes old and so within its cooldown. The overnight fact below is thus held back by the
  // state the monitor loads from the store, and only heat fires.
  store->stored.lastFired[{"mac:sleep", AlertRule::notSleeping}] = rulesNow - core::ReferenceClock::duration(600);
  AlertMonitor monitor(std::make_shared<RulesDeliverer>(store), store, core::AlertSettings::defaults(),
                       core::LocalCalendar("UTC"));
  auto stream = monitor.alerts();
  SystemAlertInputs inputs;
  inputs.awakeOvernight = true;
  inputs.hotMinutes = 9;
  monitor.evaluateSystemRules(inputs, rulesNow);
  EXPECT_EQ(store->calls, (std::vector<std::string>{"load", "save", "record mac:heat", "deliver mac:heat"}));
  EXPECT_EQ(stream.tryNext()->rule, AlertRule::overheating);
  // The loaded entry must survive the save next to the new one, or its cooldown would be lost.
  EXPECT_EQ(store->stored.lastFired.size(), 2u);

  // Nothing new fires and nothing changed: nothing is written.
  monitor.evaluateSystemRules(inputs, rulesNow + core::ReferenceClock::duration(60));
  // The count of 4 also shows that the state is not loaded a second time.
  EXPECT_EQ(store->calls.size(), 4u);
  EXPECT_EQ(monitor.evaluationCount(), 0);
}

}  // namespace system_alert_rules_tests
}  // namespace ombrelith::alerts

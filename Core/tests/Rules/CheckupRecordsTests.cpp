// The records of other families that the checkup reads: their derived values
// and, where they have one, their JSON form.

#include <gtest/gtest.h>

#include "Core/Developer/BuildRun.h"
#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/ProjectBuilds.h"
#include "Core/Developer/SoftwareConcern.h"
#include "Core/Devices/PendingUpdate.h"
#include "Core/Devices/SleepBlocker.h"
#include "Core/Devices/SleepSpan.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Reports/Trends.h"
#include "Core/Reports/UpdateImpact.h"
#include "Core/Slowdown/MacReport.h"
#include "Core/Slowdown/SlowdownCause.h"
#include "Core/Slowdown/StartupCost.h"

namespace ombrelith::core {
namespace checkup_records_tests {

TEST(PendingUpdate, TitleAddsTheVersionUnlessTheNameHasIt) {
  EXPECT_EQ((PendingUpdate{"Backup Tool", "2.1"}.title()), "Backup Tool 2.1");
  EXPECT_EQ((PendingUpdate{"Backup Tool 2.1", "2.1"}.title()), "Backup Tool 2.1");
  // An empty version and a missing one both leave the bare name, with no trailing space.
  EXPECT_EQ((PendingUpdate{"Backup Tool", ""}.title()), "Backup Tool");
  EXPECT_EQ((PendingUpdate{"Backup Tool", std::nullopt}.title()), "Backup Tool");
  EXPECT_EQ(json::decodeText<PendingUpdate>(R"({"name":"X"})"), (PendingUpdate{"X", std::nullopt}));
}

TEST(SleepRecords, RoundTripThroughJSON) {
  const SleepBlocker blocker{
      "a1", 42, AppIdentity::system(), "Playing audio", SleepBlocker::Keeps::display, dateFromReference(5)};
  EXPECT_FALSE(blocker.isUserFacing());
  EXPECT_EQ(json::decodeText<SleepBlocker>(json::encodeText(blocker)), blocker);
  // The unknown word for keeps is enough to make the whole decoding fail; it isn't replaced by a
  // default.
  EXPECT_FALSE(json::decodeText<SleepBlocker>(
      R"({"id":"a","pid":1,"app":{"id":"x","name":"x","iconKey":"x","kind":"app"},"reason":"r","keeps":"screen"})"));

  const SleepSpan span{dateFromReference(0), dateFromReference(7200),
                       PowerEvent{dateFromReference(7200), PowerEvent::Kind::wake, "lid"}, 3.5};
  const auto text = json::encodeText(span);
  EXPECT_EQ(json::decodeText<SleepSpan>(text), span);
  SleepSpan noBattery = span;
  noBattery.batteryUsed = std::nullopt;
  EXPECT_EQ(json::encodeText(noBattery).find("batteryUsed"), std::string::npos);
}

TEST(InstalledSoftware, TitlesIdsAndCoding) {
  InstalledSoftware ffmpeg;
  ffmpeg.name = "ffmpeg";
  ffmpeg.version = "7.1";
  EXPECT_EQ(ffmpeg.title(), "ffmpeg");
  EXPECT_EQ(ffmpeg.titleWithVersion(), "ffmpeg 7.1");
  EXPECT_EQ(ffmpeg.id(), "homebrew:ffmpeg@7.1");
  EXPECT_EQ(ffmpeg.replacementFormula(), std::nullopt);

  InstalledSoftware pg = ffmpeg;
  pg.name = "postgresql@14";
  pg.version = "14.12";
  // The runtime changes the title from the formula name to PostgreSQL 14; with the version shown,
  // 14.12 takes the place of 14 so the number isn't given twice.
  pg.runtime = Runtime{Runtime::Kind::postgresql, "14"};
  EXPECT_EQ(pg.title(), "PostgreSQL 14");
  EXPECT_EQ(pg.titleWithVersion(), "PostgreSQL 14.12");
  EXPECT_EQ(pg.replacementFormula(), "postgresql");
  // Only the origin changes, and the replacement goes: the name without its @14 part is offered
  // for a formula, not for a cask.
  pg.origin = InstalledSoftware::Origin::homebrewCask;
  EXPECT_EQ(pg.replacementFormula(), std::nullopt);

  pg.vulnerabilities = {Vulnerability{"CVE-1", Vulnerability::Severity::high, "bad"}};
  const auto text = json::encodeText(pg);
  // Severity is written as its number, and high is 3. A number outside the known ones, such as 5
  // below, fails to decode.
  EXPECT_NE(text.find(R"("severity":3)"), std::string::npos);
  EXPECT_EQ(text.find("latest"), std::string::npos);
  EXPECT_EQ(json::decodeText<InstalledSoftware>(text), pg);
  EXPECT_FALSE(
      json::decodeText<InstalledSoftware>(R"({"name":"a","version":"1","origin":"homebrew","onRequest":true})"));
  EXPECT_FALSE(json::decodeText<Vulnerability>(R"({"id":"x","severity":5,"summary":"s"})"));

  // Moderate is accepted in this mixed case and maps to medium, but the space before HIGH isn't
  // trimmed, so that word stays unknown.
  EXPECT_EQ(Vulnerability::severityFromOSV("Moderate"), Vulnerability::Severity::medium);
  EXPECT_EQ(Vulnerability::severityFromOSV(" HIGH"), Vulnerability::Severity::unknown);
}

TEST(SoftwareConcern, PriorityAndUrgency) {
  using C = SoftwareConcern;
  // A lower number is more pressing: a critical vulnerability is 1, lost support 2, a medium
  // vulnerability 3 and a plain outdated version 6.
  EXPECT_EQ((C{C::Vulnerable{Vulnerability::Severity::critical}}.priority()), 1);
  EXPECT_EQ((C{C::Unsupported{}}.priority()), 2);
  EXPECT_EQ((C{C::Vulnerable{Vulnerability::Severity::medium}}.priority()), 3);
  EXPECT_EQ((C{C::Outdated{}}.priority()), 6);
  EXPECT_TRUE((C{C::Unsupported{}}.isUrgent()));
  EXPECT_FALSE((C{C::Vulnerable{Vulnerability::Severity::medium}}.isUrgent()));
  EXPECT_FALSE((C{C::EndingSoon{}}.isUrgent()));
  EXPECT_NE((C{C::Vulnerable{Vulnerability::Severity::high}}), (C{C::Vulnerable{Vulnerability::Severity::critical}}));
}

MacReport report(MacReport::Kind kind, double at, std::optional<std::string> process = std::nullopt) {
  MacReport r;
  r.id = "r" + std::to_string(at);
  r.at = dateFromReference(at);
  r.kind = std::move(kind);
  r.process = std::move(process);
  return r;
}

TEST(MacReport, CollapsingAndNotability) {
  // Panics are compared only with those already kept.
  auto panics = MacReport::collapsed({report(MacReport::Panic{}, 1000), report(MacReport::Panic{}, 800),
                                      report(MacReport::Panic{}, 600), report(MacReport::Panic{}, 300)});
  // 800 lies 200 seconds from the kept 1000 and goes. 600 lies 400 from 1000 and stays, because
  // the dropped 800 no longer counts.
  ASSERT_EQ(panics.size(), 3u);
  EXPECT_EQ(panics[0].at, dateFromReference(1000));
  EXPECT_EQ(panics[1].at, dateFromReference(600));
  EXPECT_EQ(panics[2].at, dateFromReference(300));  // exactly 300 apart: both stay

  std::vector<MacReport> cpu;
  // Five reports at 100 to 104 seconds become one that carries the newest time, 104, and a count
  // of 5.
  for (int i = 0; i < 5; ++i) cpu.push_back(report(MacReport::CPU{90, 100}, 100 + i, "node"));
  cpu.push_back(report(MacReport::CPU{90, 100}, 50, "python"));
  cpu.push_back(report(MacReport::CPU{90, 100}, 60, "python"));
  cpu.push_back(report(MacReport::Wakeups{50000, 300}, 70, "node"));
  auto folded = MacReport::collapsed(cpu);
  ASSERT_EQ(folded.size(), 3u);
  EXPECT_EQ(folded[0].repeats, 5);
  EXPECT_EQ(folded[0].at, dateFromReference(104));
  EXPECT_TRUE(folded[0].isNotable());
  EXPECT_EQ(folded[1].repeats, 1);  // the wake-up report of node stays apart
  EXPECT_EQ(folded[2].repeats, 2);
  EXPECT_FALSE(folded[2].isNotable());

  // 3e9 bytes in 3,600 seconds are about 0.83 MB a second and not notable; in 2,500 seconds they
  // are 1.2 MB and count. 8e9 bytes count even at 8 bytes a second.
  EXPECT_FALSE(report(MacReport::DiskWrites{3e9, 3600}, 0).isNotable());
  EXPECT_TRUE(report(MacReport::DiskWrites{3e9, 2500}, 0).isNotable());
  EXPECT_TRUE(report(MacReport::DiskWrites{8e9, 1e9}, 0).isNotable());
  // A duration of 0 must not turn into an endless rate that would count.
  EXPECT_FALSE(report(MacReport::DiskWrites{1e6, 0}, 0).isNotable());
  EXPECT_TRUE(report(MacReport::ShutdownStall{}, 0).isNotable());
  EXPECT_TRUE(report(MacReport::Panic{}, 0).isRestart());
}

TEST(UpdateImpact, NotableChangeAndHeavier) {
  using Change = UpdateImpact::Change;
  // Energy falls by 37.5 percent and memory rises by 30, so the energy change is the notable one
  // whatever its direction, and a fall is not heavier.
  UpdateImpact impact{InstalledUpdate{std::nullopt, "macOS", "26.1", {}},
                      7,
                      2,
                      {Change{Metric::memory, 1e9, 1.3e9}, Change{Metric::energy, 800, 500}}};
  EXPECT_EQ(impact.id(), "macOS@26.1");
  ASSERT_TRUE(impact.notable());
  EXPECT_EQ(impact.notable()->metric, Metric::energy);
  EXPECT_FALSE(impact.isHeavier());

  // CPU grows by 80 percent, yet from 0.5 to 0.9 is too small an amount to count; memory falls by
  // a third, but only by 50 MB.
  impact.changes = {Change{Metric::cpu, 0.5, 0.9}, Change{Metric::memory, 150e6, 100e6},
                    Change{Metric::energy, 100, 120}};
  EXPECT_FALSE(impact.notable());
  impact.changes = {Change{Metric::memory, 1e9, 2e9}};
  EXPECT_TRUE(impact.isHeavier());
  EXPECT_EQ((Change{Metric::cpu, 0, 1}.fraction()), std::nullopt);
  EXPECT_EQ((Change{Metric::cpu, 2, 3}.fraction()), 0.5);
  // 0.0 and -0.0 compare equal, so they must have the same hash as well.
  EXPECT_EQ(std::hash<Change>{}(Change{Metric::cpu, 0.0, 1}), std::hash<Change>{}(Change{Metric::cpu, -0.0, 1}));
}

TEST(Trends, DrainsFaster) {
  // 10 against 8 is 1.25 times and counts; 9.9 is about 1.24 and doesn't. 3 against 2.4 is also
  // 1.25 times, so the ratio alone isn't enough.
  EXPECT_TRUE(Trends::drainsFaster(10, 8));
  EXPECT_FALSE(Trends::drainsFaster(9.9, 8));
  EXPECT_FALSE(Trends::drainsFaster(3, 2.4));
  EXPECT_FALSE(Trends::drainsFaster(5, 0));
}

TEST(BuildRecords, IdentityTimingAndSlowerBuilds) {
  BuildRun run;
  run.start = ReferenceClock::fromUnixSeconds(1);
  run.end = ReferenceClock::fromUnixSeconds(31);
  run.project = "app";
  // The literal is split because a \x escape takes in every hex digit after it, and the a of app
  // is one.
  EXPECT_EQ(run.id(),
            "1.0\x1f"
            "app");
  EXPECT_EQ(run.duration(), 30);
  EXPECT_TRUE(run.isTimed());
  run.outcome = TestOutcome::cancelled;
  EXPECT_FALSE(run.isTimed());

  // A recent median of 50 against 40 is 1.25 times and slower; 45 is 1.125 times and isn't. 30
  // against 40 is 0.75 times and faster.
  ProjectBuilds builds{"app", "Swift", 3, run, 50, 40};
  EXPECT_TRUE(builds.isSlower());
  builds.recentMedian = 45;
  EXPECT_FALSE(builds.isSlower());
  builds = ProjectBuilds{"app", "Swift", 3, run, 30, 40};
  EXPECT_TRUE(builds.isFaster());
  EXPECT_EQ(builds.id(), "app\x1fSwift");
}

TEST(OtherRecords, SlowdownCauseIdsAndStartupCostCoding) {
  SlowdownCause busy;
  busy.kind = SlowdownCause::Kind::busyApp;
  busy.app = AppIdentity{"com.example.x", "X", std::nullopt, "x", AppIdentity::Kind::app};
  EXPECT_EQ(busy.id(), "busyApp:com.example.x");
  busy.app = std::nullopt;
  busy.kind = SlowdownCause::Kind::heat;
  EXPECT_EQ(busy.id(), "heat");
  EXPECT_EQ(SlowdownCause::severityFromRaw(2), std::nullopt);

  const StartupCost cost{dateFromReference(100.5), dateFromReference(160), std::nullopt, 42.5};
  EXPECT_EQ(json::encodeText(cost), R"({"bootedAt":100.5,"loginAt":160,"averageCPU":42.5})");
  // A null and a missing settledAfter decode to the same value, while a missing loginAt fails.
  EXPECT_EQ(json::decodeText<StartupCost>(R"({"bootedAt":100.5,"loginAt":160,"settledAfter":null,"averageCPU":42.5})"),
            cost);
  EXPECT_FALSE(json::decodeText<StartupCost>(R"({"bootedAt":100.5,"averageCPU":42.5})"));
  EXPECT_EQ(cost.window().seconds(), 600);
}

}  // namespace checkup_records_tests
}  // namespace ombrelith::core

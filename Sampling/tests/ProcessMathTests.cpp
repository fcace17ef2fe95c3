#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <string>

#include "Sampling/ProcessMath.h"

namespace ombrelith::sampling {
namespace process_math_tests {

using namespace std::chrono_literals;

const core::Date now = core::dateFromReference(800'000'000);

core::Date secondsAgo(double seconds) { return now - core::ReferenceClock::duration(seconds); }

core::Duration seconds(double s) { return std::chrono::round<core::Duration>(std::chrono::duration<double>(s)); }

core::ProcessReading reading(std::int32_t pid, core::Date start, double cpuSeconds, bool complete = true) {
  core::ProcessReading r;
  r.pid = pid;
  r.name = "proc" + std::to_string(pid);
  r.startTime = start;
  r.cpuTime = seconds(cpuSeconds);
  r.isComplete = complete;
  r.footprintBytes = 1000;
  return r;
}

using Previous = std::unordered_map<std::int32_t, core::ProcessReading>;
using GPU = std::unordered_map<std::int32_t, std::uint64_t>;

std::vector<core::ProcessSample> rates(const Previous& previous, const std::vector<core::ProcessReading>& current,
                                       core::Duration interval, std::int64_t cores = 4,
                                       std::optional<std::unordered_map<std::int32_t, double>> gpu = std::nullopt,
                                       const GPU& previousGPU = {}, const GPU& currentGPU = {}) {
  return ProcessMath::samples(previous, current, {}, previousGPU, currentGPU, interval, now, cores, gpu,
                              core::EnergyCoefficients::builtIn);
}

TEST(ProcessMath, FirstPassHasNoRates) {
  auto samples = rates({}, {reading(1, secondsAgo(100), 5), reading(2, secondsAgo(100), 5, false)}, 0s);
  ASSERT_EQ(samples.size(), 2u);
  for (const auto& s : samples) {
    EXPECT_EQ(s.cpuPercent, 0);
    EXPECT_EQ(s.diskReadBPS, 0);
    EXPECT_EQ(s.footprintBytes, 1000u);
    EXPECT_FALSE(s.energyImpact);
    EXPECT_FALSE(s.gpuPercent);
  }
  EXPECT_EQ(samples[0].energyMW, 0.0);
  EXPECT_FALSE(samples[1].energyMW);
}

TEST(ProcessMath, CPUPercentOfTheWholeMachine) {
  struct Case {
    const char* what;
    std::optional<core::ProcessReading> previous;
    core::ProcessReading current;
    double interval;
    std::int64_t cores;
    double percent;
  };
  const auto old = secondsAgo(1000);
  const std::vector<Case> cases = {
      {"new process younger than the interval: its share of the whole interval", std::nullopt,
       reading(1, secondsAgo(0.5), 0.25), 2, 4, 3.125},
      {"new process younger than a short interval", std::nullopt, reading(1, secondsAgo(0.2), 0.1), 0.5, 1, 20},
      {"new process older than its age window", std::nullopt, reading(1, secondsAgo(3.2), 1), 2, 1, 0},
      {"new process whose start date reads early by the boot time's cut second", std::nullopt,
       reading(1, secondsAgo(1.8), 0.5), 1, 1, 50},
      {"start in the future", std::nullopt, reading(1, secondsAgo(-1), 1), 2, 1, 0},
      {"matched over the interval", reading(1, old, 10), reading(1, old, 11), 2, 2, 25},
      {"matched over a tiny interval: no floor", reading(1, old, 10), reading(1, old, 10.001), 0.01, 1, 10},
      {"capped at 100", reading(1, old, 0), reading(1, old, 3), 1, 2, 100},
      {"counter went backwards", reading(1, old, 10), reading(1, old, 9), 1, 1, 0},
      {"pid reused by a process older than the interval", reading(1, old, 10), reading(1, secondsAgo(5), 12), 1, 1, 0},
      {"complete before, incomplete now", reading(1, old, 10), reading(1, old, 0, false), 1, 1, 0},
      {"zero cores count as one", reading(1, old, 10), reading(1, old, 10.5), 1, 0, 50},
  };
  for (const auto& c : cases) {
    Previous previous;
    if (c.previous) previous[c.previous->pid] = *c.previous;
    auto samples = rates(previous, {c.current}, seconds(c.interval), c.cores);
    ASSERT_EQ(samples.size(), 1u) << c.what;
    EXPECT_NEAR(samples[0].cpuPercent, c.percent, 1e-9) << c.what;
  }
}

// Processes that start and end one after another within a pass: the ones
// still there when the pass reads them add up to no more than the CPU they
// used over the interval, the share the machine's own figure shows for it.
TEST(ProcessMath, ShortLivedProcessesAddUpToTheirShareOfTheInterval) {
  struct Case {
    double interval;
    std::int64_t cores;
  };
  for (const auto& c : {Case{10, 1}, Case{5, 15}, Case{1.5, 2}}) {
    std::vector<core::ProcessReading> current;
    double used = 0;
    // Each born about a tenth of the interval after the other, each busy for a
    // twentieth of it.
    for (int i = 0; i < 10; ++i) {
      const double age = c.interval * (10 - i) / 10.5;
      current.push_back(reading(i + 1, secondsAgo(age), c.interval / 20));
      used += c.interval / 20;
    }
    const double machine = used / c.interval / static_cast<double>(c.cores) * 100;
    double sum = 0;
    for (const auto& s : rates({}, current, seconds(c.interval), c.cores)) sum += s.cpuPercent;
    EXPECT_NEAR(sum, machine, 1e-6) << c.interval << " s on " << c.cores << " cores";
  }
}

TEST(ProcessMath, DiskEnergyAndImpact) {
  const auto start = secondsAgo(1000);
  auto before = reading(1, start, 10);
  before.diskReadBytes = 1000;
  before.diskWriteBytes = 5000;
  before.energyNJ = 2'000'000'000;
  before.wakeups = 400;
  auto after = before;
  after.cpuTime = seconds(10.5);
  after.diskReadBytes = 3000;
  after.diskWriteBytes = 4000;  // went backwards
  after.energyNJ = 3'000'000'000;
  after.wakeups = 500;

  auto s = rates({{1, before}}, {after}, 2s).front();
  EXPECT_DOUBLE_EQ(s.diskReadBPS, 1000);
  EXPECT_DOUBLE_EQ(s.diskWriteBPS, 0);
  EXPECT_DOUBLE_EQ(*s.energyMW, 500);
  // 0.5 s of CPU and 100 wakeups over 2 s, plus 2000 bytes read.
  EXPECT_NEAR(*s.energyImpact, (0.5 * 1.0 + 100 * 0.0002 + 2000 * 4.5e-10) / 2 * 100, 1e-9);
  EXPECT_FALSE(s.netInBPS);
  EXPECT_FALSE(s.netOutBPS);

  // The worked case: 0.5 s of CPU and 100 wakeups over one second.
  auto lone = reading(1, start, 10);
  lone.wakeups = 0;
  auto busy = lone;
  busy.cpuTime = seconds(10.5);
  busy.wakeups = 100;
  EXPECT_NEAR(*rates({{1, lone}}, {busy}, 1s).front().energyImpact, 52, 1e-9);

  // Incomplete readings carry no energy figures at all.
  auto partial = rates({{1, reading(1, start, 0, false)}}, {reading(1, start, 0, false)}, 1s).front();
  EXPECT_FALSE(partial.energyMW);
  EXPECT_FALSE(partial.energyImpact);
}

TEST(ProcessMath, GPUPercentSources) {
  const auto start = secondsAgo(1000);
  Previous previous{{1, reading(1, start, 0)}, {2, reading(2, start, 0)}};
  std::vector<core::ProcessReading> current{reading(1, start, 0), reading(2, start, 0)};

  auto given = rates(previous, current, 1s, 4, std::unordered_map<std::int32_t, double>{{1, 30}});
  EXPECT_EQ(given[0].gpuPercent, 30.0);
  EXPECT_EQ(given[1].gpuPercent, 0.0) << "given percents without the process: 0, not absent";

  auto fromTimes =
      rates(previous, current, 1s, 4, std::nullopt, {{1, 100'000'000}, {2, 900}}, {{1, 350'000'000}, {2, 800}});
  EXPECT_NEAR(*fromTimes[0].gpuPercent, 25, 1e-9);
  EXPECT_EQ(fromTimes[1].gpuPercent, 0.0) << "GPU time went backwards";

  auto none = rates(previous, current, 1s);
  EXPECT_FALSE(none[0].gpuPercent);
}

TEST(ProcessMath, OneSamplePerCurrentReadingWithItsApp) {
  const auto start = secondsAgo(1000);
  Previous previous{{9, reading(9, start, 0)}};  // ended: no sample
  std::vector<core::ProcessReading> current{reading(3, start, 0), reading(1, start, 0)};
  std::unordered_map<std::int32_t, core::AppIdentity> apps{{1, {.id = "org.example.app", .name = "App"}}};
  auto samples = ProcessMath::samples(previous, current, apps, {}, {}, 1s, now, 4, std::nullopt,
                                      core::EnergyCoefficients::builtIn);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].pid, 3);
  EXPECT_EQ(samples[0].app, core::AppIdentity::other("proc3").id);
  EXPECT_EQ(samples[1].app, "org.example.app");
  EXPECT_TRUE(
      ProcessMath::samples({}, {}, {}, {}, {}, 1s, now, 4, std::nullopt, core::EnergyCoefficients::builtIn).empty());
}

// The previous readings as a list in pid order give the samples the map
// gives, whatever the order of the current pass: in pid order, behind the
// list's cursor, twice the same pid, a reused pid, a pid of neither.
TEST(ProcessMath, PreviousReadingsInPidOrderMatchAsTheMap) {
  const auto start = secondsAgo(1000);
  const std::vector<core::ProcessReading> before{reading(2, start, 1), reading(5, start, 2), reading(7, start, 3),
                                                 reading(9, start, 4, false)};
  Previous previous;
  for (const auto& r : before) previous.emplace(r.pid, r);
  auto reused = reading(7, secondsAgo(0.5), 3.2);
  const std::vector<std::vector<core::ProcessReading>> passes{
      {reading(2, start, 1.5), reading(5, start, 2.25), reading(7, start, 3.5), reading(9, start, 5, false)},
      {reading(9, start, 5), reading(7, start, 3.5), reading(2, start, 1.5), reading(5, start, 2.25)},
      {reading(5, start, 2.25), reading(5, start, 2.5), reading(2, start, 1.1), reading(1, start, 9), reused,
       reading(10, start, 1), reading(3, start, 1)},
      {},
  };
  std::vector<ProcessMath::Counters> counters;
  for (const auto& r : before) counters.push_back(ProcessMath::Counters::of(r));
  // One list written over pass after pass: nothing of an earlier pass's
  // sample may stay in a later one's.
  std::vector<core::ProcessSample> written;
  for (std::size_t i = 0; i < passes.size(); ++i) {
    const auto& current = passes[i];
    const auto expected = rates(previous, current, 2s);
    ProcessMath::samplesInto(counters, current, {}, {}, {}, 2s, now, 4, std::nullopt, core::EnergyCoefficients::builtIn,
                             written);
    EXPECT_EQ(written, expected) << "pass " << i;
  }
}

TEST(ProcessMath, GPUPercentsNeedMatchingStarts) {
  const auto start = secondsAgo(1000);
  GPU previous{{1, 0}, {2, 0}, {3, 500}};
  GPU current{{1, 250'000'000}, {2, 250'000'000}, {3, 400}, {4, 10}};
  std::unordered_map<std::int32_t, core::Date> previousStarts{{1, start}, {3, start}};
  std::unordered_map<std::int32_t, core::Date> currentStarts{{1, start}, {2, start}, {3, start}, {4, start}};
  auto percents = ProcessMath::gpuPercents(previous, current, previousStarts, currentStarts, 1s);
  EXPECT_EQ(percents.size(), 4u);
  EXPECT_NEAR(percents[1], 25, 1e-9);
  EXPECT_EQ(percents[2], 0) << "no previous start";
  EXPECT_EQ(percents[3], 0) << "went backwards";
  EXPECT_EQ(percents[4], 0) << "no previous time";
  EXPECT_EQ(ProcessMath::gpuPercents(previous, current, previousStarts, currentStarts, 0s)[1], 0);
}

// ---- Children their parents reaped ----------------------------------------------------------

// One process in a table of passes: times in seconds, start from the first
// pass (negative: before it), its CPU and its reaped children's, its bytes.
struct Proc {
  std::int32_t pid = 0;
  std::int32_t parent = 0;
  double start = -1000;
  double cpu = 0;
  double children = 0;
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  std::string app;
  bool complete = true;
};
using Pass = std::vector<Proc>;

struct Use {
  double cpu = 0;  // seconds
  double read = 0;
  double written = 0;
};

// What each app was charged over the passes, one second apart, run as the
// snapshot sampler runs them: reap, then the samples with the reaped bytes
// taken out, the charges added to their apps, the counters kept with the
// samples' rates and apps.
struct Charged {
  std::map<std::string, Use> apps;
  std::vector<std::vector<core::ProcessSample>> samples;  // per pass
  std::size_t owedAtEnd = 0;

  double cpu(const std::string& app) const { return apps.contains(app) ? apps.at(app).cpu : 0; }
  double written(const std::string& app) const { return apps.contains(app) ? apps.at(app).written : 0; }
  double read(const std::string& app) const { return apps.contains(app) ? apps.at(app).read : 0; }
};

Charged charge(const std::vector<Pass>& passes) {
  constexpr double interval = 1;
  const core::Date first = now - core::ReferenceClock::duration(interval * static_cast<double>(passes.size()));
  std::map<std::string, core::AppIdentity> identities;
  std::vector<ProcessMath::Counters> previous;
  std::vector<ProcessMath::Owed> owed;
  ProcessMath::Reaping reaping;
  Charged out;
  for (std::size_t k = 0; k < passes.size(); ++k) {
    const core::Date at = first + core::ReferenceClock::duration(interval * static_cast<double>(k));
    std::vector<core::ProcessReading> current;
    std::vector<const core::AppIdentity*> apps;
    for (const Proc& p : passes[k]) {
      core::ProcessReading r;
      r.pid = p.pid;
      r.parentPID = p.parent;
      r.name = p.app;
      r.startTime = first + core::ReferenceClock::duration(p.start);
      r.isComplete = p.complete;
      if (p.complete) {
        r.cpuTime = seconds(p.cpu);
        r.childCPUTime = seconds(p.children);
        r.diskReadBytes = p.read;
        r.diskWriteBytes = p.written;
      }
      current.push_back(r);
      auto [identity, added] = identities.try_emplace(p.app);
      if (added) identity->second = core::AppIdentity{p.app, p.app, std::nullopt, "", core::AppIdentity::Kind::app};
      apps.push_back(&identity->second);
    }
    const core::Duration elapsed = k == 0 ? 0s : seconds(interval);
    ProcessMath::reap(previous, current, elapsed, owed, reaping);
    std::vector<core::ProcessSample> samples;
    ProcessMath::samplesInto(previous, current, apps, {}, {}, elapsed, at, 1, std::nullopt,
                             core::EnergyCoefficients::builtIn, samples, reaping.reaped);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      Use& use = out.apps[samples[i].app];
      use.cpu += samples[i].cpuPercent / 100 * interval;
      use.read += samples[i].diskReadBPS * interval;
      use.written += samples[i].diskWriteBPS * interval;
    }
    for (const auto& c : reaping.charges) {
      Use& use = out.apps[c.app ? c.app->id : apps[c.reaper]->id];
      use.cpu += static_cast<double>(c.cpuNs) / 1e9;
      use.read += static_cast<double>(c.readBytes);
      use.written += static_cast<double>(c.writeBytes);
    }
    previous.clear();
    for (std::size_t i = 0; i < current.size(); ++i) {
      auto kept = ProcessMath::Counters::of(current[i]);
      kept.cpuPercent = samples[i].cpuPercent;
      kept.diskReadBPS = samples[i].diskReadBPS;
      kept.diskWriteBPS = samples[i].diskWriteBPS;
      kept.app = apps[i];
      previous.push_back(kept);
    }
    std::ranges::sort(previous, {}, &ProcessMath::Counters::pid);
    out.samples.push_back(std::move(samples));
  }
  out.owedAtEnd = owed.size();
  return out;
}

constexpr std::uint64_t MB = 1'000'000;

// A shell's child writes and exits; the shell reaps it, and the kernel adds
// the child's whole life to the shell's counters.
TEST(ProcessReaping, AChildsLastIntervalGoesToItAndItsParentIsChargedNothingOfIt) {
  const auto charged = charge({
      {{.pid = 10, .parent = 1, .app = "shell"}, {.pid = 20, .parent = 10, .app = "writer"}},
      {{.pid = 10, .parent = 1, .app = "shell"},
       {.pid = 20, .parent = 10, .cpu = 0.5, .read = 2 * MB, .written = 100 * MB, .app = "writer"}},
      // Ended and reaped: 1.2 s of CPU and 250 MB in all.
      {{.pid = 10, .parent = 1, .children = 1.2, .read = 3 * MB, .written = 250 * MB, .app = "shell"}},
      {{.pid = 10, .parent = 1, .children = 1.2, .read = 3 * MB, .written = 250 * MB, .app = "shell"}},
  });
  EXPECT_NEAR(charged.cpu("writer"), 1.2, 1e-6);
  EXPECT_NEAR(charged.written("writer"), 250 * MB, 1);
  EXPECT_NEAR(charged.read("writer"), 3 * MB, 1);
  EXPECT_NEAR(charged.cpu("shell"), 0, 1e-9);
  EXPECT_EQ(charged.written("shell"), 0);
  EXPECT_EQ(charged.read("shell"), 0);
  EXPECT_EQ(charged.samples[2][0].diskWriteBPS, 0) << "the shell's own row";
  EXPECT_EQ(charged.owedAtEnd, 0u);
}

// Children that start and end between two passes are met by no pass: their
// time shows only in their parent's children's time, and goes to its app.
TEST(ProcessReaping, ShortLivedChildrenNoPassMetAreChargedToTheirParentsApp) {
  const auto charged = charge({
      {{.pid = 10, .parent = 1, .cpu = 1, .app = "build"}},
      {{.pid = 10, .parent = 1, .cpu = 1.1, .children = 0.8, .written = 10 * MB, .app = "build"}},
      {{.pid = 10, .parent = 1, .cpu = 1.2, .children = 1.7, .written = 15 * MB, .app = "build"}},
  });
  EXPECT_NEAR(charged.cpu("build"), 0.2 + 1.7, 1e-6);
  EXPECT_NEAR(charged.written("build"), 15 * MB, 1);
  EXPECT_EQ(charged.apps.size(), 1u);
}

// A parent that writes itself, at 5 MB a second, keeps that much of the jump
// at which it reaps a writing child; the child has the rest.
TEST(ProcessReaping, AParentThatWritesItselfKeepsWhatItsOwnRateWouldHaveWritten) {
  const auto charged = charge({
      {{.pid = 10, .parent = 1, .app = "tool"}, {.pid = 11, .parent = 10, .app = "helper"}},
      {{.pid = 10, .parent = 1, .written = 5 * MB, .app = "tool"},
       {.pid = 11, .parent = 10, .cpu = 0.4, .written = 20 * MB, .app = "helper"}},
      {{.pid = 10, .parent = 1, .children = 0.9, .written = 10 * MB + 30 * MB, .app = "tool"}},
      {{.pid = 10, .parent = 1, .children = 0.9, .written = 15 * MB + 30 * MB, .app = "tool"}},
  });
  EXPECT_NEAR(charged.written("tool"), 15 * MB, 1);
  EXPECT_NEAR(charged.written("helper"), 30 * MB, 1);
  EXPECT_NEAR(charged.cpu("helper"), 0.9, 1e-6);
  EXPECT_NEAR(charged.cpu("tool"), 0, 1e-9);
}

// An orphan: its parent ended, it was handed to init, which reaped both.
// Init is charged nothing of either; each keeps its own.
TEST(ProcessReaping, AnOrphanReapedByInitIsChargedToItselfNotToInit) {
  const auto charged = charge({
      {{.pid = 1, .parent = 0, .app = "init"},
       {.pid = 30, .parent = 1, .cpu = 0.3, .app = "launcher"},
       {.pid = 31, .parent = 30, .app = "job"}},
      {{.pid = 1, .parent = 0, .app = "init"},
       {.pid = 30, .parent = 1, .cpu = 0.3, .app = "launcher"},
       {.pid = 31, .parent = 30, .cpu = 1, .written = 40 * MB, .app = "job"}},
      // Both ended; init reaped them.
      {{.pid = 1, .parent = 0, .children = 0.3 + 1.5, .written = 60 * MB, .app = "init"}},
      {{.pid = 1, .parent = 0, .children = 0.3 + 1.5, .written = 60 * MB, .app = "init"}},
  });
  EXPECT_NEAR(charged.cpu("job"), 1.5, 1e-6);
  EXPECT_NEAR(charged.written("job"), 60 * MB, 1);
  EXPECT_NEAR(charged.cpu("launcher"), 0, 1e-9) << "idle since before the first pass";
  EXPECT_NEAR(charged.cpu("init"), 0, 1e-9);
  EXPECT_EQ(charged.written("init"), 0);
}

// A reaper seen by no pass (its counters unreadable, or it ended) charges
// nothing: what an orphan did in its last interval is lost, nothing is made
// up, and the process that took the ended parent's pid is no reaper.
TEST(ProcessReaping, WithoutAReaperThatShowsTheChildNothingIsCharged) {
  const auto charged = charge({
      {{.pid = 1, .parent = 0, .app = "init", .complete = false},
       {.pid = 40, .parent = 1, .app = "parent"},
       {.pid = 41, .parent = 40, .app = "child"}},
      {{.pid = 1, .parent = 0, .app = "init", .complete = false},
       {.pid = 40, .parent = 1, .app = "parent"},
       {.pid = 41, .parent = 40, .cpu = 1, .written = 40 * MB, .app = "child"}},
      // Both ended; pid 40 is now another process, young, with bytes of its own.
      {{.pid = 1, .parent = 0, .app = "init", .complete = false},
       {.pid = 40, .parent = 1, .start = 1.5, .children = 5, .written = 1 * MB, .app = "new"}},
  });
  EXPECT_NEAR(charged.cpu("child"), 1, 1e-6);
  EXPECT_NEAR(charged.written("child"), 40 * MB, 1);
  EXPECT_NEAR(charged.written("new"), 1 * MB, 1);
  EXPECT_NEAR(charged.cpu("new"), 0, 1e-9) << "children it had before any pass met it";
  EXPECT_EQ(charged.owedAtEnd, 0u);
}

// A pid handed on within the interval: the ended child is owed to its
// parent, the new process with its pid counts as itself.
TEST(ProcessReaping, AReusedPidIsAnotherProcess) {
  const auto charged = charge({
      {{.pid = 10, .parent = 1, .app = "shell"}, {.pid = 50, .parent = 10, .app = "first"}},
      {{.pid = 10, .parent = 1, .app = "shell"},
       {.pid = 50, .parent = 10, .cpu = 0.5, .written = 10 * MB, .app = "first"}},
      {{.pid = 10, .parent = 1, .children = 0.7, .written = 12 * MB, .app = "shell"},
       {.pid = 50, .parent = 10, .start = 1.5, .cpu = 0.2, .written = 3 * MB, .app = "second"}},
      {{.pid = 10, .parent = 1, .children = 0.7 + 0.6, .written = 12 * MB + 8 * MB, .app = "shell"}},
  });
  EXPECT_NEAR(charged.cpu("first"), 0.7, 1e-6);
  EXPECT_NEAR(charged.written("first"), 12 * MB, 1);
  EXPECT_NEAR(charged.cpu("second"), 0.6, 1e-6);
  EXPECT_NEAR(charged.written("second"), 8 * MB, 1);
  EXPECT_NEAR(charged.cpu("shell"), 0, 1e-9);
  EXPECT_EQ(charged.written("shell"), 0);
}

// A parent that reaps a pass late (its child a zombie meanwhile, or its
// counters not read again yet) is found holding the child then.
TEST(ProcessReaping, AChildReapedLateIsFoundWhenItsParentsCountersShowIt) {
  const auto charged = charge({
      {{.pid = 10, .parent = 1, .app = "shell"}, {.pid = 20, .parent = 10, .app = "writer"}},
      {{.pid = 10, .parent = 1, .app = "shell"},
       {.pid = 20, .parent = 10, .cpu = 0.5, .written = 100 * MB, .app = "writer"}},
      {{.pid = 10, .parent = 1, .app = "shell"}},
      {{.pid = 10, .parent = 1, .children = 0.6, .written = 120 * MB, .app = "shell"}},
  });
  EXPECT_NEAR(charged.cpu("writer"), 0.6, 1e-6);
  EXPECT_NEAR(charged.written("writer"), 120 * MB, 1);
  EXPECT_EQ(charged.written("shell"), 0);
  EXPECT_NEAR(charged.cpu("shell"), 0, 1e-9);
}

// A child whose counters could not be read (another user's): its parent's
// jump holds its whole life, which cannot be placed in time, so the parent
// keeps no more than its own rate and no CPU is charged.
TEST(ProcessReaping, AnUnreadChildsLifeIsNotChargedAtOnce) {
  const auto charged = charge({
      {{.pid = 10, .parent = 1, .app = "shell"}, {.pid = 20, .parent = 10, .app = "root", .complete = false}},
      {{.pid = 10, .parent = 1, .written = 1 * MB, .app = "shell"},
       {.pid = 20, .parent = 10, .app = "root", .complete = false}},
      {{.pid = 10, .parent = 1, .children = 300, .written = 2 * MB + 5000 * MB, .app = "shell"}},
  });
  EXPECT_NEAR(charged.written("shell"), 2 * MB, 1);
  EXPECT_NEAR(charged.cpu("shell"), 0, 1e-9);
  EXPECT_EQ(charged.cpu("root"), 0);
}

}  // namespace process_math_tests
}  // namespace ombrelith::sampling

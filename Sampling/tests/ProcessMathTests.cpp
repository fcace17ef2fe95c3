#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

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
      {"new process older than its age window", std::nullopt, reading(1, secondsAgo(3), 1), 2, 1, 0},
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

}  // namespace process_math_tests
}  // namespace ombrelith::sampling

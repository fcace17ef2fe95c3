/*
 * Lets a test run the real snapshot sampler over sources it controls. A test sets the script
 * functions of the fakes held by Rig, calls make, moves the time, then calls tick on the sampler
 * or fires the timer and drains the executor. The scripts are swapped without a lock, so change
 * them while no job is running. The sampler is handed shared pointers to the sources and the
 * timer, but borrows the executor, the clocks and the low-power flag from the Rig, which therefore
 * has to outlive its use of them.
 */
#pragma once

// Scripted sources, a hand-moved clock and a hand-fired timer for the
// snapshot sampler's tests. Every source answers what its script says and
// counts its calls; the clock moves only when a test (or a source, to make a
// read "take" time) moves it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Records/AppResolver.h"
#include "Core/Records/BatterySource.h"
#include "Core/Records/CPUSource.h"
#include "Core/Records/DiskSource.h"
#include "Core/Records/GPUSource.h"
#include "Core/Records/MemorySource.h"
#include "Core/Records/NetworkSource.h"
#include "Core/Records/ProcessSource.h"
#include "Core/Records/SamplingExecutor.h"
#include "Core/Records/SensorSource.h"
#include "Grouping/SnapshotSampler.h"
#include "Grouping/SnapshotTimer.h"
#include "Sampling/ProcessNetworkSampler.h"

namespace ombrelith::grouping::testing {

using namespace std::chrono_literals;
using core::Duration;
using Instant = SnapshotSampler::Instant;

template <class T>
using Result = std::expected<T, core::SamplingError>;

// To make a script fail, return std::unexpected(failure()); a bare SamplingError does not convert
// to a Result.
inline core::SamplingError failure() { return core::SamplingError::kernel(5); }

// The sampler's two clocks moving together.
struct FakeTime {
  // Starts an hour past the epoch, so the present differs from a default Instant. Atomic, so that
  // a job on the executor can read it while the test moves it.
  std::atomic<Instant::rep> ticks{Instant(std::chrono::hours(1)).time_since_epoch().count()};
  core::ManualClock wall{core::dateFromReference(700'000'000)};

  Instant now() const { return Instant(Instant::duration(ticks.load())); }
  // The clocks move one after the other, not as one step, so a concurrent reader may see just the
  // first one moved. The cast drops what is finer than one tick of Instant.
  void advance(Duration d) {
    ticks += std::chrono::duration_cast<Instant::duration>(d).count();
    wall.advance(d);
  }
};

// Holds every scheduled call until the test fires it.
class FakeTimer final : public SnapshotTimer {
 public:
  struct Scheduled {
    Duration delay;
    Duration tolerance;
  };

  // The delay is recorded, not waited for. scheduled_ keeps every request while pending_ shrinks
  // as calls fire, so the two lists stop matching by index after the first fire.
  void schedule(Duration delay, Duration tolerance, Fire fire) override {
    std::lock_guard lock(mutex_);
    scheduled_.push_back({delay, tolerance});
    pending_.push_back(std::move(fire));
  }

  std::vector<Scheduled> scheduled() const {
    std::lock_guard lock(mutex_);
    return scheduled_;
  }
  std::size_t pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }
  // Fires the oldest pending call; false when there is none.
  bool fireOldest() {
    Fire fire;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return false;
      fire = std::move(pending_.front());
      pending_.erase(pending_.begin());
    }
    // Run after the lock is released: the call may schedule the next one, and taking the
    // non-recursive mutex_ again on this thread would deadlock.
    fire();
    return true;
  }
  // Fires the newest pending call and drops the rest unfired.
  bool fireNewest() {
    Fire fire;
    {
      std::lock_guard lock(mutex_);
      if (pending_.empty()) return false;
      fire = std::move(pending_.back());
      // With A, B and C pending, C runs while A and B are destroyed; scheduled() still lists all
      // three.
      pending_.clear();
    }
    fire();
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Scheduled> scheduled_;
  std::vector<Fire> pending_;
};

struct FakeCPU final : core::CPUSource {
  std::function<Result<core::CPUStats>()> script = [] {
    core::CPUStats cpu;
    cpu.totalPercent = 40;
    cpu.perCorePercent = {40, 40, 40, 40};
    return cpu;
  };
  std::atomic<int> calls{0};
  Result<core::CPUStats> read() override {
    // Counted before the script runs, so a read that fails counts too.
    ++calls;
    return script();
  }
};

struct FakeMemory final : core::MemorySource {
  std::function<Result<core::MemoryStats>()> script = [] {
    core::MemoryStats memory;
    // Half of the total is in use, which agrees with the availableLevel of 50.
    memory.totalBytes = 16'000'000'000;
    memory.usedBytes = 8'000'000'000;
    memory.availableLevel = 50;
    return memory;
  };
  Result<core::MemoryStats> read() override { return script(); }
};

struct FakeDisk final : core::DiskSource {
  std::function<Result<core::DiskStats>()> script = [] { return core::DiskStats{{}, 1000, 2000, {}, {}, {}}; };
  Result<core::DiskStats> read() override { return script(); }
};

struct FakeNetwork final : core::NetworkSource {
  std::function<Result<core::NetworkStats>()> script = [] { return core::NetworkStats{10, 20, "eth0"}; };
  Result<core::NetworkStats> read() override { return script(); }
};

struct FakeGPU final : core::GPUSource {
  // There are two kinds of absence: an error means the read failed, an empty optional that it
  // worked and found no GPU. FakeBattery's default is the second kind.
  std::function<Result<std::optional<core::GPUStats>>()> script = [] {
    return std::optional<core::GPUStats>(core::GPUStats{"GPU", 12, std::nullopt});
  };
  std::function<std::unordered_map<std::int32_t, std::uint64_t>()> times = [] {
    return std::unordered_map<std::int32_t, std::uint64_t>{};
  };
  std::atomic<int> walks{0};
  Result<std::optional<core::GPUStats>> read() override { return script(); }
  std::unordered_map<std::int32_t, std::uint64_t> processGPUTimes() override {
    ++walks;
    return times();
  }
};

struct FakeBattery final : core::BatterySource {
  std::function<Result<std::optional<core::BatteryStats>>()> script = [] {
    return std::optional<core::BatteryStats>{};
  };
  Result<std::optional<core::BatteryStats>> read() override { return script(); }
};

struct FakeSensors final : core::SensorSource {
  std::function<Result<core::SensorStats>()> script = [] { return core::SensorStats{{{"cpu", "CPU", 50}}, {}, {}}; };
  std::atomic<int> calls{0};
  Result<core::SensorStats> read() override {
    ++calls;
    return script();
  }
};

struct FakeProcesses final : core::ProcessSource {
  std::function<Result<std::vector<core::ProcessReading>>(const std::set<std::int32_t>&)> script =
      [](const std::set<std::int32_t>&) { return std::vector<core::ProcessReading>{}; };
  std::mutex mutex;
  std::vector<std::set<std::int32_t>> skipSets;  // one per pass

  // Goes through the skipping form with an empty set, so it counts as a pass as well.
  Result<std::vector<core::ProcessReading>> sample() override { return sampleSkippingUsage({}); }
  Result<std::vector<core::ProcessReading>> sampleSkippingUsage(const std::set<std::int32_t>& skipping) override {
    {
      // The lock covers the record alone and is released before the script runs, so a script may
      // itself call passes() or takeAsked().
      std::lock_guard lock(mutex);
      skipSets.push_back(skipping);
    }
    return script(skipping);
  }
  std::size_t passes() {
    std::lock_guard lock(mutex);
    return skipSets.size();
  }

  // The proportional footprint of a pid; none unless scripted.
  std::function<std::optional<std::uint64_t>(std::int32_t)> proportional = [](std::int32_t) {
    return std::optional<std::uint64_t>{};
  };
  std::vector<std::vector<std::int32_t>> asked;  // the pids of each call
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override {
    // Held while proportional runs for each pid, unlike in sampleSkippingUsage: a scripted figure
    // that calls passes() or takeAsked() would deadlock.
    std::lock_guard lock(mutex);
    asked.emplace_back(pids.begin(), pids.end());
    bytes.clear();
    // Entry i answers pids[i], so a pid without a figure still needs its empty entry; leaving it
    // out would shift the later figures to the wrong pids.
    for (std::int32_t pid : pids) bytes.push_back(proportional(pid));
  }
  // The pids asked since the last call, sorted.
  std::vector<std::int32_t> takeAsked() {
    // Sorting frees a test from the order in which pids were asked; a pid asked twice appears
    // twice.
    std::lock_guard lock(mutex);
    std::vector<std::int32_t> all;
    for (const auto& call : asked) all.insert(all.end(), call.begin(), call.end());
    asked.clear();
    std::sort(all.begin(), all.end());
    return all;
  }
};

// Resolves by a fixed table; other pids get nothing.
struct FakeResolver final : core::AppResolver {
  std::unordered_map<std::int32_t, core::AppIdentity> table;
  // A member because resolve returns a reference to it; the next call clears it, so copy what must
  // last.
  std::unordered_map<std::int32_t, core::AppIdentity> out;
  const std::unordered_map<std::int32_t, core::AppIdentity>& resolve(
      const std::vector<core::ProcessReading>& readings) override {
    out.clear();
    for (const auto& r : readings)
      if (auto found = table.find(r.pid); found != table.end()) out.emplace(r.pid, found->second);
    return out;
  }
};

struct FakeProcessNetwork final : sampling::ProcessNetworkSource {
  std::function<std::optional<privateapis::ProcessByteTotals>()> script = [] {
    return std::optional<privateapis::ProcessByteTotals>{};
  };
  std::atomic<int> queries{0};
  std::optional<privateapis::ProcessByteTotals> counters() override {
    ++queries;
    return script();
  }
  // The same user as the uid that reading() gives its processes.
  std::optional<std::uint32_t> userID() const override { return 1000; }
};

inline core::AppIdentity appIdentity(std::string id, std::string name) {
  return core::AppIdentity{std::move(id), std::move(name), std::nullopt, "/usr/share/applications/x.desktop",
                           core::AppIdentity::Kind::app};
}

inline core::ProcessReading reading(std::int32_t pid, std::string name, Duration cpu, std::uint64_t footprint,
                                    bool complete = true) {
  core::ProcessReading r;
  r.pid = pid;
  r.parentPID = 1;
  r.uid = 1000;
  r.name = std::move(name);
  // Earlier than the wall clock's start at 700'000'000, so the process is older than the time a
  // Rig begins at.
  r.startTime = core::dateFromReference(699'000'000);
  r.cpuTime = cpu;
  r.footprintBytes = footprint;
  r.isComplete = complete;
  return r;
}

// Every fake, a private executor, and a sampler over them.
struct Rig {
  std::shared_ptr<FakeCPU> cpu = std::make_shared<FakeCPU>();
  std::shared_ptr<FakeMemory> memory = std::make_shared<FakeMemory>();
  std::shared_ptr<FakeDisk> disk = std::make_shared<FakeDisk>();
  std::shared_ptr<FakeNetwork> network = std::make_shared<FakeNetwork>();
  std::shared_ptr<FakeGPU> gpu = std::make_shared<FakeGPU>();
  std::shared_ptr<FakeBattery> battery = std::make_shared<FakeBattery>();
  std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
  std::shared_ptr<FakeResolver> resolver = std::make_shared<FakeResolver>();
  std::shared_ptr<FakeSensors> sensors = std::make_shared<FakeSensors>();
  std::shared_ptr<FakeProcessNetwork> processNetwork = std::make_shared<FakeProcessNetwork>();
  std::shared_ptr<FakeTimer> timer = std::make_shared<FakeTimer>();
  // Read through a function, so a change shows the next time the sampler asks, without making a
  // new sampler.
  std::atomic<bool> lowPower{false};
  FakeTime time;
  // Declared last among what the sampler uses, so it stops (running what is
  // queued) before the fakes go.
  core::SamplingExecutor executor{"app.ombrelith.test"};

  // Built anew at each call, so a test can replace one entry, such as processes, before passing
  // the result to make.
  SnapshotSampler::Sources sources() {
    return {cpu, memory, disk, network, gpu, battery, processes, resolver, sensors, processNetwork, [] {
              return core::ThermalPressure::fair;
            }};
  }

  std::shared_ptr<SnapshotSampler> make(SnapshotSampler::NetworkIntervals intervals = {3s, 60s}) {
    return make(sources(), intervals);
  }
  std::shared_ptr<SnapshotSampler> make(SnapshotSampler::Sources s, SnapshotSampler::NetworkIntervals intervals) {
    SnapshotSampler::Environment environment;
    environment.executor = &executor;
    environment.clock = [this] { return time.now(); };
    environment.wallClock = &time.wall;
    environment.timer = timer;
    environment.lowPowerMode = [this] { return lowPower.load(); };
    // Five hours whatever date is passed and however far the time is advanced.
    environment.uptime = [](core::Date) { return Duration(std::chrono::hours(5)); };
    return SnapshotSampler::create(std::move(s), intervals, std::move(environment));
  }

  // Waits until the jobs queued so far have run, and the few rounds of jobs
  // they queue in turn (a wake-up queues a cycle, which queues nothing more
  // than its wait).
  void drain() {
    // The marker job runs behind what was queued before it, and whatever those jobs add lands
    // behind the marker, so one round is not enough. A chain of jobs deeper than the four rounds
    // may still be running when this returns.
    for (int round = 0; round < 4; ++round) {
      std::promise<void> done;
      executor.enqueue([&] { done.set_value(); });
      done.get_future().wait();
    }
  }
};

}  // namespace ombrelith::grouping::testing

// The one-shot snapshot on this machine, with its live readers. One snapshot
// is taken for the whole suite while this process keeps a core busy, so its
// own app must show CPU use.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <thread>

#include "Grouping/SnapshotSampler.h"

namespace ombrelith::grouping {
namespace snapshot_one_shot_tests {

using namespace std::chrono_literals;

class SnapshotOneShot : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::atomic<bool> done{false};
    std::thread busy([&] {
      volatile double x = 0;
      while (!done.load(std::memory_order_relaxed)) x = x + std::sqrt(x + 1);
    });
    snapshot_ = new core::Snapshot(SnapshotSampler::oneShot(1s));
    done = true;
    busy.join();
  }
  static void TearDownTestSuite() {
    delete snapshot_;
    snapshot_ = nullptr;
  }
  static const core::Snapshot& snapshot() { return *snapshot_; }

  static inline core::Snapshot* snapshot_ = nullptr;
};

TEST_F(SnapshotOneShot, CoversTheIntervalWithoutSensors) {
  EXPECT_GE(snapshot().interval, 1s);
  EXPECT_FALSE(snapshot().system.sensors);
}

TEST_F(SnapshotOneShot, ThisProcessCountsForItsAppWithACPUFigure) {
  const core::ProcessSample* self = nullptr;
  for (const auto& p : snapshot().processes)
    if (p.pid == ::getpid()) self = &p;
  // Run by root (or a system account) this process belongs to the system:
  // the second pass then skips its usage, as for every system process, and
  // with no GPU or network rate to show it is left out of the list; its CPU
  // reaches the system row as the part no app explains.
  const bool ofTheSystem = snapshot().systemPIDs.contains(::getpid());
  if (!ofTheSystem) {
    ASSERT_TRUE(self) << "this process is missing from the snapshot";
    EXPECT_GT(self->cpuPercent, 0);
  }
  const std::string appID = self ? self->app : std::string("system");

  const core::AppAggregate* app = nullptr;
  for (const auto& a : snapshot().apps)
    if (a.app.id == appID) app = &a;
  ASSERT_TRUE(app) << "no row for " << appID;
  EXPECT_GT(app->cpuPercent, 0);
  if (self) {
    EXPECT_GE(app->cpuPercent, self->cpuPercent);
  }
  EXPECT_GT(app->memoryBytes, 0u);
}

TEST_F(SnapshotOneShot, ProcessesSumPerApp) {
  struct Sum {
    std::int64_t count = 0;
    double cpu = 0;
    std::uint64_t memory = 0;
  };
  std::map<std::string, Sum> sums;
  for (const auto& p : snapshot().processes) {
    auto& s = sums[p.app];
    ++s.count;
    s.cpu += p.cpuPercent;
    s.memory += p.footprintBytes;
  }
  for (const auto& [id, sum] : sums)
    EXPECT_TRUE(
        std::any_of(snapshot().apps.begin(), snapshot().apps.end(), [&](const auto& a) { return a.app.id == id; }))
        << "no row for " << id;
  for (const auto& a : snapshot().apps) {
    SCOPED_TRACE(a.app.id);
    const Sum s = sums.contains(a.app.id) ? sums.at(a.app.id) : Sum{};
    if (a.app.id == "system") {
      // Also holds the left-out system processes and the unexplained remainder.
      EXPECT_GE(a.processCount, s.count);
      EXPECT_GE(a.cpuPercent + 1e-9, s.cpu);
      EXPECT_GE(a.memoryBytes, s.memory);
    } else {
      EXPECT_EQ(a.processCount, s.count);
      EXPECT_NEAR(a.cpuPercent, s.cpu, 1e-9);
      EXPECT_EQ(a.memoryBytes, s.memory);
    }
  }
  EXPECT_GE(snapshot().processCount, static_cast<std::int64_t>(snapshot().processes.size()));
  for (std::size_t i = 1; i < snapshot().apps.size(); ++i)
    EXPECT_GE(snapshot().apps[i - 1].cpuPercent, snapshot().apps[i].cpuPercent);
}

TEST_F(SnapshotOneShot, SystemFiguresAreFilled) {
  const auto& system = snapshot().system;
  EXPECT_EQ(system.cpu.perCorePercent.size(), std::thread::hardware_concurrency());
  EXPECT_GT(system.cpu.totalPercent, 0);
  EXPECT_LE(system.cpu.totalPercent, 100);
  EXPECT_GT(system.memory.totalBytes, 0u);
  EXPECT_GT(system.memory.usedBytes, 0u);
  EXPECT_LE(system.memory.usedBytes, system.memory.totalBytes);
  EXPECT_GT(system.uptime, 0s);
  EXPECT_GT(snapshot().processCount, 1);
  ASSERT_TRUE(system.disk.totals) << "disk counters are always given, zero when nothing is readable";
}

TEST_F(SnapshotOneShot, VolumesAreListedWhereTheMachineHasLocalOnes) {
  if (snapshot().system.disk.volumes.empty())
    GTEST_SKIP() << "no local volume a person would see is mounted here (a container's overlay root)";
  for (const auto& v : snapshot().system.disk.volumes) {
    SCOPED_TRACE(v.id);
    EXPECT_GT(v.totalBytes, 0u);
    EXPECT_LE(v.freeBytes, v.totalBytes);
  }
}

TEST_F(SnapshotOneShot, PrimaryInterfaceIsNamedWhereThereIsADefaultRoute) {
  std::error_code ec;
  if (!std::filesystem::exists("/proc/net/route", ec)) GTEST_SKIP() << "no routing table to read";
  if (!snapshot().system.network.primaryInterface)
    GTEST_SKIP() << "this machine has no default route over a hardware interface";
  EXPECT_FALSE(snapshot().system.network.primaryInterface->empty());
}

TEST(SnapshotOneShotStopped, StopDuringTheWaitStillGivesASnapshotAtOnce) {
  std::stop_source stop;
  stop.request_stop();  // as if the caller gave up while waiting
  auto snapshot = SnapshotSampler::oneShot(std::chrono::hours(1), stop.get_token());
  EXPECT_LT(snapshot.interval, std::chrono::hours(1));
  EXPECT_GT(snapshot.processCount, 0);
}

}  // namespace snapshot_one_shot_tests
}  // namespace ombrelith::grouping

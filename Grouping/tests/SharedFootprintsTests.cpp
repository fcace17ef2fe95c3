// An app's memory with pages shared after fork counted once: which processes
// form fork groups, and, through the snapshot sampler over scripted readings,
// when their proportional figures are read and what the app then shows.

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Grouping/SharedFootprints.h"
#include "SnapshotFakes.h"

namespace ombrelith::grouping::testing {
namespace shared_footprints_tests {

constexpr std::uint64_t MiB = 1 << 20;
constexpr auto none = SharedFootprints::none;

core::ProcessReading process(std::int32_t pid, std::int32_t parent, std::string name, std::optional<std::string> path,
                             std::uint64_t footprint = 4 * MiB, bool complete = true) {
  core::ProcessReading r = reading(pid, std::move(name), 1s, footprint, complete);
  r.parentPID = parent;
  r.executablePath = std::move(path);
  return r;
}

TEST(SharedFootprints, ForkGroupsAreAProgramsForksWithinOneApp) {
  const auto a = appIdentity("a", "A"), b = appIdentity("b", "B"), c = appIdentity("c", "C"), d = appIdentity("d", "D");
  const auto otherWorker = core::AppIdentity::other("worker");
  const std::string server = "/usr/bin/server";
  struct Row {
    core::ProcessReading reading;
    const core::AppIdentity* app;
    std::int32_t groupPID;  // the group's top-most pid, 0 for none
  };
  // Out of pid order, as a pass may be.
  const std::vector<Row> table{
      {process(12, 11, "server", server), &a, 10},  // a grandchild
      {process(10, 1, "server", server), &a, 10},   // the top: its parent is not read
      {process(11, 10, "server", server), &a, 10},
      {process(13, 10, "helper", "/usr/bin/helper"), &a, 0},       // executed another program
      {process(30, 10, "server", server), &c, 0},                  // counted under another app
      {process(51, 10, "server", server, 4 * MiB, false), &a, 0},  // usage not read
      {process(52, 10, "server", server, 0), &a, 0},               // no anonymous memory
      {process(20, 1, "sh", "/usr/bin/sh"), &b, 0},
      {process(21, 20, "sleep", "/usr/bin/sleep"), &b, 0},     // two programs of one app
      {process(40, 41, "worker", std::nullopt), nullptr, 41},  // no app: "other:worker" by name
      {process(41, 1, "worker", std::nullopt), &otherWorker, 41},
      {process(42, 41, "worker", std::nullopt), &d, 0},
      {process(60, 60, "self", std::nullopt), &d, 0},  // its own parent
  };
  std::vector<core::ProcessReading> readings;
  std::vector<const core::AppIdentity*> apps;
  for (const auto& row : table) {
    readings.push_back(row.reading);
    apps.push_back(row.app);
  }
  std::vector<std::size_t> groups;
  SharedFootprints::forkGroups(readings, apps, groups);
  ASSERT_EQ(groups.size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const std::int32_t got = groups[i] == none ? 0 : readings[groups[i]].pid;
    EXPECT_EQ(got, table[i].groupPID) << "pid " << table[i].reading.pid;
  }
}

// A parent and its forked sleepers: each holds a 60 MiB region written before
// the fork (RssAnon counts it in every one) and 1 MiB of its own.
struct Sleepers {
  Rig rig;
  std::shared_ptr<SnapshotSampler> sampler;
  std::map<std::int32_t, std::uint64_t> footprints;  // RssAnon + VmSwap as read
  std::map<std::int32_t, std::uint64_t> proportional;
  std::map<std::int32_t, Duration> cpu;                         // 1 s unless set
  static constexpr std::uint64_t shared = 60 * MiB, own = MiB;  // 60 divides by 3, 4 and 5

  explicit Sleepers(int children) {
    for (std::int32_t pid = 100; pid <= 100 + children; ++pid) footprints[pid] = shared + own;
    footprints[200] = 10 * MiB;  // an app's only process
    share();
    rig.resolver->table[200] = appIdentity("solo", "Solo");
    for (const auto& [pid, _] : footprints)
      if (pid != 200) rig.resolver->table[pid] = appIdentity("sleepers", "Sleepers");
    rig.processes->script = [this](const auto&) {
      std::vector<core::ProcessReading> readings;
      for (const auto& [pid, bytes] : footprints) {
        readings.push_back(process(pid, pid == 100 || pid == 200 ? 1 : 100, pid == 200 ? "solo" : "sleeper",
                                   pid == 200 ? "/usr/bin/solo" : "/usr/bin/sleeper", bytes));
        if (auto ran = cpu.find(pid); ran != cpu.end()) readings.back().cpuTime = ran->second;
      }
      return Result<std::vector<core::ProcessReading>>(readings);
    };
    rig.processes->proportional = [this](std::int32_t pid) -> std::optional<std::uint64_t> {
      auto found = proportional.find(pid);
      if (found == proportional.end()) return std::nullopt;
      return found->second;
    };
    sampler = rig.make();
    sampler->setCadence(core::SamplingCadence::visible);
  }

  // What the kernel's figures are now: the shared region divided among the
  // sleepers' group, each process's own memory whole.
  void share() {
    proportional.clear();
    const std::uint64_t sharers = footprints.size() - 1;
    for (const auto& [pid, bytes] : footprints)
      proportional[pid] = pid == 200 ? 5 * MiB : bytes - shared + shared / sharers;
  }

  core::Snapshot tick(Duration after = 1s) {
    rig.time.advance(after);
    return sampler->tick();
  }
};

std::uint64_t memoryOf(const core::Snapshot& s, const std::string& app) {
  for (const auto& a : s.apps)
    if (a.app.id == app) return a.memoryBytes;
  return 0;
}

std::uint64_t footprintOf(const core::Snapshot& s, std::int32_t pid) {
  for (const auto& p : s.processes)
    if (p.pid == pid) return p.footprintBytes;
  return 0;
}

TEST(SharedFootprints, AnAppOfForkedSleepersCountsItsSharedRegionOnce) {
  Sleepers sleepers(4);
  auto s = sleepers.tick();
  EXPECT_EQ(sleepers.rig.processes->takeAsked(), (std::vector<std::int32_t>{100, 101, 102, 103, 104}))
      << "the only process of an app is not read";
  EXPECT_EQ(memoryOf(s, "sleepers"), Sleepers::shared + 5 * Sleepers::own) << "not 5 x 61 MiB";
  EXPECT_EQ(footprintOf(s, 101), Sleepers::shared / 5 + Sleepers::own) << "each process shows its share";
  EXPECT_EQ(memoryOf(s, "solo"), 10 * MiB) << "as read, not its proportional 5 MiB";

  // Nothing moved: nothing is read again.
  s = sleepers.tick();
  EXPECT_TRUE(sleepers.rig.processes->takeAsked().empty());
  EXPECT_EQ(memoryOf(s, "sleepers"), Sleepers::shared + 5 * Sleepers::own);

  // A sleeper allocates 3 MiB of its own: the kept figure follows at once,
  // and the figure is read again once the last read is old enough.
  sleepers.footprints[102] += 3 * MiB;
  sleepers.share();
  s = sleepers.tick();
  EXPECT_TRUE(sleepers.rig.processes->takeAsked().empty());
  EXPECT_EQ(memoryOf(s, "sleepers"), Sleepers::shared + 8 * Sleepers::own);
  sleepers.tick(SharedFootprints::changedWait);
  EXPECT_EQ(sleepers.rig.processes->takeAsked(), (std::vector<std::int32_t>{102}));

  // A sleeper ends: every remaining sharer's share grows, and all are read
  // again at the next pass.
  sleepers.footprints.erase(104);
  sleepers.share();
  s = sleepers.tick();
  EXPECT_EQ(sleepers.rig.processes->takeAsked(), (std::vector<std::int32_t>{100, 101, 102, 103}));
  EXPECT_EQ(memoryOf(s, "sleepers"), Sleepers::shared + 7 * Sleepers::own);

  // While no sharer runs, the shares cannot change: not read past the
  // longest age. Once one has run (it may have written to a shared page, of
  // which it then has a copy of its own), every sharer is read again.
  sleepers.tick(SharedFootprints::longestAge);
  EXPECT_TRUE(sleepers.rig.processes->takeAsked().empty());
  sleepers.cpu[101] = 2s;
  sleepers.tick();
  EXPECT_EQ(sleepers.rig.processes->takeAsked(), (std::vector<std::int32_t>{100, 101, 102, 103}));
  // An idle group is read again after the idle age all the same.
  sleepers.tick(SharedFootprints::idleAge - 1s);
  EXPECT_TRUE(sleepers.rig.processes->takeAsked().empty());
  sleepers.tick();
  EXPECT_EQ(sleepers.rig.processes->takeAsked(), (std::vector<std::int32_t>{100, 101, 102, 103}));
}

TEST(SharedFootprints, UnreadableFiguresKeepTheFootprintAndLargeReadsWaitForTheAllowance) {
  // A kernel without the figure: the footprint as read, tried again only
  // when due.
  Sleepers unreadable(2);
  unreadable.proportional.clear();
  unreadable.rig.processes->proportional = [](std::int32_t) { return std::optional<std::uint64_t>{}; };
  auto s = unreadable.tick();
  EXPECT_EQ(unreadable.rig.processes->takeAsked().size(), 3u);
  EXPECT_EQ(memoryOf(s, "sleepers"), 3 * (Sleepers::shared + Sleepers::own));
  unreadable.tick();
  EXPECT_TRUE(unreadable.rig.processes->takeAsked().empty());

  // Three sleepers of 600 MiB each: the first pass may read about a gigabyte
  // (two of them, the second overdrawing), the third waits until the
  // allowance has grown back above zero.
  Sleepers large(2);
  for (auto& [pid, bytes] : large.footprints)
    if (pid != 200) bytes = 600 * MiB;
  large.share();
  s = large.tick();
  EXPECT_EQ(large.rig.processes->takeAsked().size(), 2u);
  const std::uint64_t overdrawn = 2 * (600 * MiB + SharedFootprints::readOverhead) - SharedFootprints::readBurst;
  const auto refill = std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(static_cast<double>(overdrawn) / SharedFootprints::readRate));
  large.tick(refill - 100ms);
  EXPECT_TRUE(large.rig.processes->takeAsked().empty());
  s = large.tick(200ms);
  EXPECT_EQ(large.rig.processes->takeAsked().size(), 1u);
  EXPECT_EQ(memoryOf(s, "sleepers"), large.proportional[100] + large.proportional[101] + large.proportional[102]);
}

}  // namespace shared_footprints_tests
}  // namespace ombrelith::grouping::testing

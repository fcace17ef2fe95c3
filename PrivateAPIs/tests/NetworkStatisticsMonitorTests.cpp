#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "PrivateAPIs/NetworkStatisticsMonitor.h"
#include "Testing/LogCapture.h"

namespace ombrelith::privateapis {
namespace network_statistics_monitor_tests {

using platform::SocketOwner;
using platform::SocketStatsError;
using platform::TCPSocketStats;

// The kernel as the monitor sees it: the current sockets, the ones that
// ended since the last look (when the facility hears of them), their owners,
// and processes' start times. Counts the owner lookups. Locked throughout, for
// the test that lets the monitor's own thread look.
struct FakeKernel {
  std::mutex lock;
  std::vector<TCPSocketStats> sockets;
  std::optional<SocketStatsError> failure;
  bool hearsEnded = false;
  std::vector<TCPSocketStats> ended;
  std::unordered_map<std::uint64_t, SocketOwner> owners;
  std::map<std::int32_t, std::int64_t> starts;
  // Readable while `ended` holds something, when set.
  int endedReadable = -1;
  int dumps = 0;
  int looksBetweenQueries = 0;
  int ownerLookups = 0;  // walks over every process
  std::vector<std::vector<pid_t>> lookedAmong;
};

class FakeFacility final : public NetworkStatisticsMonitor::Facility {
 public:
  explicit FakeFacility(FakeKernel& kernel) : kernel_(kernel) {}
  std::expected<std::vector<TCPSocketStats>, SocketStatsError> flows() override {
    std::lock_guard lock(kernel_.lock);
    ++kernel_.dumps;
    if (kernel_.failure) return std::unexpected(*kernel_.failure);
    return kernel_.sockets;
  }
  std::expected<std::vector<TCPSocketStats>, SocketStatsError> flowsBetweenQueries() override {
    {
      std::lock_guard lock(kernel_.lock);
      ++kernel_.looksBetweenQueries;
    }
    return flows();
  }
  std::optional<std::vector<TCPSocketStats>> ended() override {
    std::lock_guard lock(kernel_.lock);
    if (!kernel_.hearsEnded) return std::nullopt;
    if (kernel_.endedReadable >= 0) {
      char drained[16];
      while (::read(kernel_.endedReadable, drained, sizeof drained) > 0) {
      }
    }
    return std::exchange(kernel_.ended, {});
  }
  int endedDescriptor() const override { return kernel_.endedReadable; }
  std::unordered_map<std::uint64_t, SocketOwner> owners() override {
    std::lock_guard lock(kernel_.lock);
    ++kernel_.ownerLookups;
    return kernel_.owners;
  }
  std::unordered_map<std::uint64_t, SocketOwner> ownersAmong(std::span<const pid_t> pids) override {
    std::lock_guard lock(kernel_.lock);
    kernel_.lookedAmong.emplace_back(pids.begin(), pids.end());
    std::unordered_map<std::uint64_t, SocketOwner> found;
    for (const auto& [inode, owner] : kernel_.owners)
      if (std::ranges::find(pids, owner.pid) != pids.end()) found.emplace(inode, owner);
    return found;
  }
  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
    std::lock_guard lock(kernel_.lock);
    auto it = kernel_.starts.find(pid);
    return it == kernel_.starts.end() ? std::nullopt : std::optional(it->second);
  }
  bool isGone(std::int32_t) const override { return false; }

 private:
  FakeKernel& kernel_;
};

TCPSocketStats flow(std::uint64_t cookie, std::uint64_t inode, std::uint64_t rx, std::uint64_t tx,
                    bool loopback = false) {
  return {cookie, inode, 1000, 1, rx, tx, loopback};
}

class NetworkStatisticsMonitorTest : public ::testing::Test {
 protected:
  FakeKernel kernel;
  core::ManualClock clock{core::ReferenceClock::fromUnixSeconds(5000)};
  NetworkStatisticsMonitor monitor{std::make_unique<FakeFacility>(kernel), clock};

  void SetUp() override {
    kernel.owners = {{11, {42, 100}}, {12, {42, 100}}, {13, {77, 300}}};
    kernel.starts = {{42, 1000}, {77, 1000}};
  }
};

TEST_F(NetworkStatisticsMonitorTest, NoFlowsIsAnEmptyAnswerNotNone) {
  EXPECT_EQ(monitor.cumulativeBytes(), ProcessByteTotals{});
  EXPECT_EQ(kernel.ownerLookups, 0);  // nothing to look up
}

TEST_F(NetworkStatisticsMonitorTest, AttributesFlowsAndLooksUpOwnersOnlyForNewOnes) {
  kernel.sockets = {flow(1, 11, 100, 10), flow(2, 12, 50, 5), flow(3, 13, 7, 7, /*loopback*/ true)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {150, 15}}}));
  EXPECT_EQ(kernel.ownerLookups, 1);

  kernel.sockets = {flow(1, 11, 300, 30), flow(2, 12, 50, 5), flow(3, 13, 9, 9, true)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {350, 35}}}));
  EXPECT_EQ(kernel.ownerLookups, 1);  // every flow already described

  // 77 holds a connection already: its new one is found among the holders.
  kernel.sockets.push_back(flow(4, 13, 1, 2));
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {350, 35}}, {77, {1, 2}}}));
  EXPECT_EQ(kernel.ownerLookups, 1);
  EXPECT_EQ(kernel.lookedAmong.back(), (std::vector<pid_t>{42, 77}));
}

TEST_F(NetworkStatisticsMonitorTest, ASocketWithoutAnOwnerIsLookedUpOnceAndCountsForNobody) {
  kernel.sockets = {flow(1, 0, 100, 10), flow(2, 999, 5, 5)};  // orphaned; owner not readable
  EXPECT_EQ(monitor.cumulativeBytes(), ProcessByteTotals{});
  EXPECT_EQ(monitor.cumulativeBytes(), ProcessByteTotals{});
  EXPECT_EQ(kernel.ownerLookups, 1);
}

TEST_F(NetworkStatisticsMonitorTest, AClosedFlowKeepsCountingForItsProcess) {
  kernel.sockets = {flow(1, 11, 100, 10), flow(2, 12, 50, 5)};
  monitor.cumulativeBytes();
  // Once the socket lets go of its inode (closing) the flow keeps its owner.
  kernel.sockets = {flow(1, 0, 120, 12), flow(2, 12, 50, 5)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {170, 17}}}));

  // One dump without it may be the kernel's walk missing it; two make it closed.
  kernel.sockets = {flow(2, 12, 50, 5)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {170, 17}}}));
  kernel.sockets = {flow(2, 12, 60, 6)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {180, 18}}}));
  kernel.sockets = {};
  monitor.cumulativeBytes();
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {180, 18}}}));

  // A flow missed once and seen again was never closed: its bytes count once.
  kernel.sockets = {flow(5, 13, 40, 4)};
  monitor.cumulativeBytes();
  kernel.sockets = {};
  monitor.cumulativeBytes();
  kernel.sockets = {flow(5, 13, 40, 4)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {180, 18}}, {77, {40, 4}}}));

  // When pid 42 turns out to be a process that started after the close, its bytes go.
  kernel.starts[42] = 6000;
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{77, {40, 4}}}));
}

TEST_F(NetworkStatisticsMonitorTest, AFailedOrLateDumpAnswersTheLedgerAsItStands) {
  kernel.sockets = {flow(1, 11, 100, 10)};
  monitor.cumulativeBytes();
  kernel.failure = SocketStatsError{SocketStatsError::Kind::timedOut, ETIMEDOUT};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {100, 10}}}));
  kernel.failure.reset();
  kernel.sockets = {flow(1, 11, 150, 10)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {150, 10}}}));
}

TEST_F(NetworkStatisticsMonitorTest, AnEndedConnectionCountsWithItsCountsAtTheEnd) {
  kernel.hearsEnded = true;
  kernel.sockets = {flow(1, 11, 100, 10), flow(3, 13, 7, 7, /*loopback*/ true)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {100, 10}}}));

  // Its bytes after the last dump come with the notification of its end.
  kernel.sockets = {};
  kernel.ended = {flow(1, 0, 250, 30), flow(3, 0, 900, 900, true)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {250, 30}}}));

  // Heard of again (a dump that still lists it, the same notification twice):
  // only bytes not yet counted add.
  kernel.sockets = {flow(1, 11, 250, 30)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {250, 30}}}));
  kernel.sockets = {flow(1, 11, 300, 30)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {300, 30}}}));
  kernel.sockets = {};
  kernel.ended = {flow(1, 0, 300, 30), flow(1, 0, 280, 30)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {300, 30}}}));

  // A socket no dump showed has no owner to charge.
  kernel.ended = {flow(9, 0, 5000, 5000)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {300, 30}}}));
}

TEST_F(NetworkStatisticsMonitorTest, ANotificationAfterTheDumpsMissedItAddsOnlyTheRest) {
  kernel.hearsEnded = true;
  kernel.sockets = {flow(1, 11, 100, 10)};
  monitor.cumulativeBytes();
  // Gone from two dumps (a socket reset but still held): closed as last seen.
  kernel.sockets = {};
  monitor.cumulativeBytes();
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {100, 10}}}));
  // The process lets go of it later: its end brings the rest.
  kernel.ended = {flow(1, 0, 180, 20)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {180, 20}}}));
  kernel.ended = {flow(1, 0, 180, 20)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {180, 20}}}));
}

TEST_F(NetworkStatisticsMonitorTest, AConnectionBetweenQueriesIsCharged) {
  // Seen by one look between the queries and ended before the next query.
  monitor.cumulativeBytes();
  kernel.sockets = {flow(1, 11, 0, 0)};
  monitor.refresh();
  kernel.sockets = {flow(1, 11, 3000, 50)};
  monitor.refresh();
  kernel.sockets = {};
  // Without notifications of ends: its last-seen counts, while the dumps
  // miss it and once two of them took it as closed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {3000, 50}}}));

  // With them: its counts at the end.
  kernel.hearsEnded = true;
  kernel.sockets = {flow(2, 12, 0, 0)};
  monitor.refresh();
  kernel.sockets = {};
  kernel.ended = {flow(2, 0, 5000, 100)};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {8000, 150}}}));
}

TEST_F(NetworkStatisticsMonitorTest, OwnersAreSoughtAmongHoldersFirstAndFullWalksWaitTheirTurn) {
  kernel.sockets = {flow(1, 11, 100, 10)};
  monitor.cumulativeBytes();  // nobody holds a connection yet: every process is looked at
  EXPECT_EQ(kernel.ownerLookups, 1);

  // 42's second connection is found among the holders.
  kernel.sockets.push_back(flow(2, 12, 50, 5));
  monitor.refresh();
  EXPECT_EQ(kernel.ownerLookups, 1);
  EXPECT_EQ(kernel.lookedAmong.back(), std::vector<pid_t>{42});

  // 77's is not: the next full walk may come only a few looks after the last.
  kernel.sockets.push_back(flow(3, 13, 7, 7));
  monitor.refresh();
  EXPECT_EQ(kernel.ownerLookups, 1);
  monitor.refresh();
  EXPECT_EQ(kernel.ownerLookups, 2);
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {150, 15}}, {77, {7, 7}}}));

  // A query does not wait: it walks at once.
  kernel.sockets.push_back(flow(4, 14, 1, 1));
  kernel.owners[14] = {88, 500};
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {150, 15}}, {77, {7, 7}}, {88, {1, 1}}}));
  EXPECT_EQ(kernel.ownerLookups, 3);
}

TEST(NetworkStatisticsMonitor, ItsThreadLooksBetweenQueries) {
  FakeKernel kernel;
  kernel.owners = {{11, {42, 100}}};
  kernel.hearsEnded = true;
  kernel.sockets = {flow(1, 11, 0, 0)};
  core::ManualClock clock{core::ReferenceClock::fromUnixSeconds(5000)};
  NetworkStatisticsMonitor monitor(std::make_unique<FakeFacility>(kernel), clock, std::chrono::milliseconds(1));
  auto waitForDumps = [&](int more) {
    int until = 0;
    {
      std::lock_guard lock(kernel.lock);
      until = kernel.dumps + more;
    }
    for (int i = 0; i < 5000; ++i) {
      {
        std::lock_guard lock(kernel.lock);
        if (kernel.dumps >= until) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  };
  ASSERT_TRUE(waitForDumps(2));
  {
    std::lock_guard lock(kernel.lock);
    kernel.sockets.clear();
    kernel.ended = {flow(1, 0, 700, 70)};
  }
  ASSERT_TRUE(waitForDumps(2));
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {700, 70}}}));
}

// A known connection's end wakes the monitor's thread at once, however long
// its period: the end's counts are in before any query.
TEST(NetworkStatisticsMonitor, AnEndWakesItsThread) {
  FakeKernel kernel;
  kernel.owners = {{11, {42, 100}}};
  kernel.hearsEnded = true;
  kernel.sockets = {flow(1, 11, 0, 0)};
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_NONBLOCK | O_CLOEXEC), 0);
  kernel.endedReadable = pipe[0];
  core::ManualClock clock{core::ReferenceClock::fromUnixSeconds(5000)};
  {
    NetworkStatisticsMonitor monitor(std::make_unique<FakeFacility>(kernel), clock, std::chrono::hours(1));
    ASSERT_TRUE(monitor.cumulativeBytes());  // the flow is known, with its owner
    {
      std::lock_guard lock(kernel.lock);
      kernel.sockets.clear();
      kernel.ended = {flow(1, 0, 900, 90)};
    }
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    bool looked = false;
    for (int i = 0; i < 5000 && !looked; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::lock_guard lock(kernel.lock);
      looked = kernel.looksBetweenQueries > 0 && kernel.ended.empty();
    }
    ASSERT_TRUE(looked) << "the end did not wake the thread";
    std::lock_guard lock(kernel.lock);
    EXPECT_EQ(kernel.dumps, 2) << "one query, one look between queries";
  }
  ::close(pipe[0]);
  ::close(pipe[1]);
}

TEST(NetworkStatisticsMonitor, UnavailableIsSaidOnceAndEveryMonitorIsOff) {
  testing::LogCapture log("privateapis", "nstat");
  int probes = 0;
  NetworkStatisticsMonitor::Loader loader(
      [&] {
        ++probes;
        return false;
      },
      [] { return std::unique_ptr<NetworkStatisticsMonitor::Facility>(); });
  NetworkStatisticsMonitor first(loader), second(loader);
  EXPECT_FALSE(first.isOn());
  EXPECT_FALSE(second.isOn());
  EXPECT_EQ(first.cumulativeBytes(), std::nullopt);
  EXPECT_EQ(second.cumulativeBytes(), std::nullopt);
  EXPECT_EQ(probes, 1);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"sock_diag netlink unavailable; per-app network rates off"});
}

TEST(NetworkStatisticsMonitor, ThisMachine) {
  NetworkStatisticsMonitor monitor;
  if (!monitor.isOn()) GTEST_SKIP() << "the kernel offers no TCP socket diagnostics here";
  auto totals = monitor.cumulativeBytes();
  ASSERT_TRUE(totals);
  for (const auto& [pid, counts] : *totals) EXPECT_GT(pid, 0);
}

}  // namespace network_statistics_monitor_tests
}  // namespace ombrelith::privateapis

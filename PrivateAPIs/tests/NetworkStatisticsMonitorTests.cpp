#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "Testing/LogCapture.h"
#include "PrivateAPIs/NetworkStatisticsMonitor.h"

namespace ombrelith::privateapis {
namespace network_statistics_monitor_tests {

using platform::SocketOwner;
using platform::SocketStatsError;
using platform::TCPSocketStats;

// The kernel as the monitor sees it: the current sockets, their owners, and
// processes' start times. Counts how often owners were looked up.
struct FakeKernel {
  std::vector<TCPSocketStats> sockets;
  std::optional<SocketStatsError> failure;
  std::unordered_map<std::uint64_t, SocketOwner> owners;
  std::map<std::int32_t, std::int64_t> starts;
  int ownerLookups = 0;
};

class FakeFacility final : public NetworkStatisticsMonitor::Facility {
 public:
  explicit FakeFacility(FakeKernel& kernel) : kernel_(kernel) {}
  std::expected<std::vector<TCPSocketStats>, SocketStatsError> flows() override {
    if (kernel_.failure) return std::unexpected(*kernel_.failure);
    return kernel_.sockets;
  }
  std::unordered_map<std::uint64_t, SocketOwner> owners() override {
    ++kernel_.ownerLookups;
    return kernel_.owners;
  }
  std::optional<std::int64_t> startSeconds(std::int32_t pid) const override {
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

  kernel.sockets.push_back(flow(4, 13, 1, 2));
  EXPECT_EQ(monitor.cumulativeBytes(), (ProcessByteTotals{{42, {350, 35}}, {77, {1, 2}}}));
  EXPECT_EQ(kernel.ownerLookups, 2);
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

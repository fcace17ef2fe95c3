/*
 * Tests how byte counters become network rates, first as plain arithmetic and then through the
 * sampler. The sampler keeps the counters and time of its last successful read, and each later
 * read divides the growth on hardware interfaces by the time passed. It also reports the interface
 * of the default route, cached until a change is announced or thirty seconds pass.
 * FakeNetworkFacility and a settable clock drive those rules without waiting; the last tests use a
 * written /sys and /proc tree and the machine itself.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <unistd.h>

#include "Core/Foundation/JsonCoding.h"
#include "Sampling/NetworkMath.h"
#include "Sampling/NetworkSampler.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace network_sampler_tests {

namespace fs = std::filesystem;
using platform::InterfaceStatistics;

TEST(NetworkMath, OnlyInterfacesOnHardwareCount) {
  struct Case {
    const char* name;
    bool hasDevice;
    bool counted;
  };
  // Both the device link and the name must pass. Bytes sent through tun0 or bond0 also cross a
  // hardware interface, so counting both would double them.
  for (auto [name, hasDevice, counted] : {
           Case{"eth0", true, true}, Case{"enp3s0", true, true}, Case{"wlp2s0", true, true},
           Case{"wlan0", true, true}, Case{"wwan0", true, true}, Case{"enx00e04c680001", true, true},
           Case{"lo", false, false}, Case{"docker0", false, false}, Case{"br-5f1e", false, false},
           Case{"veth1a2b", false, false}, Case{"tun0", false, false}, Case{"wg0", false, false},
           Case{"virbr0", false, false}, Case{"bond0", false, false},
           // A made-up interface never counts, even with a device link.
           Case{"tap0", true, false}, Case{"lo", true, false},
       })
    EXPECT_EQ(NetworkMath::isCounted(name, hasDevice), counted) << name;
}

TEST(NetworkMath, RatesOverCountedInterfacesInBothReadings) {
  std::vector<InterfaceStatistics> now{{"eth0", true, 3000, 1200},   {"wlp2s0", true, 10000, 500},
                                       {"lo", false, 90000, 90000},  {"tun0", false, 5000, 5000},
                                       {"enp5s0", true, 100, 100}};
  // A reset is judged per direction: Wi-Fi's rx fell from 12000 to 10000 and adds 0, while its tx
  // still adds 500 - 100 = 400. enp5s0 has no earlier reading, so its total since boot must not
  // appear as a burst. Over 2 seconds that makes 2000 / 2 = 1000 in and 1400 / 2 = 700 out.
  InterfaceCounterMap before{{"eth0", {1000, 200}}, {"wlp2s0", {12000, 100}},  // Wi-Fi's rx went backwards
                             {"lo", {0, 0}},        {"tun0", {0, 0}}};
  auto current = NetworkMath::counters(now);
  auto counted = NetworkMath::countedNames(now);
  EXPECT_EQ(counted, (std::set<std::string>{"enp5s0", "eth0", "wlp2s0"}));

  // rx: eth0's 2000 (Wi-Fi reset, enp5s0 new); tx: 1000 + 400.
  EXPECT_EQ(NetworkMath::rates(before, current, 2, counted), (std::pair<double, double>{1000, 700}));
  // Without an earlier reading, or with an interval of zero or less, the rates are 0 instead of a
  // division that gives infinity or a negative rate.
  EXPECT_EQ(NetworkMath::rates(std::nullopt, current, 2, counted), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(NetworkMath::rates(before, current, 0, counted), (std::pair<double, double>{0, 0}));
  EXPECT_EQ(NetworkMath::rates(before, current, -1, counted), (std::pair<double, double>{0, 0}));

  // The same name twice: the later entry wins.
  EXPECT_EQ(NetworkMath::counters({{"eth0", true, 1, 1}, {"eth0", true, 7, 8}}),
            (InterfaceCounterMap{{"eth0", {7, 8}}}));
}

TEST(NetworkMath, InterfaceCountersCoding) {
  EXPECT_EQ(core::json::encodeText(InterfaceCounters{5, 6}), R"({"bytesIn":5,"bytesOut":6})");
  EXPECT_EQ(core::json::decodeText<InterfaceCounters>(R"({"bytesIn":5,"bytesOut":6})"), (InterfaceCounters{5, 6}));
  // A missing counter fails the decoding; read as 0 it would look like a reset.
  EXPECT_FALSE(core::json::decodeText<InterfaceCounters>(R"({"bytesIn":5})"));
}

// ---- The sampler over a stand-in system --------------------------------------------

struct FakeNetwork {
  // What the next read gets, a list or an error. It begins as an empty list, which is a success.
  std::expected<std::vector<InterfaceStatistics>, core::SamplingError> interfaces =
      std::vector<InterfaceStatistics>{};
  std::optional<std::string> primary;
  // A pending announcement, cleared by the first check that sees it.
  bool changed = false;
  int primaryReads = 0;
  int changeChecks = 0;
};

class FakeNetworkFacility final : public NetworkSampler::Facility {
 public:
  // Holds a reference, so a test can go on changing the network after the sampler has taken
  // ownership of the facility. The FakeNetwork must outlive the sampler.
  explicit FakeNetworkFacility(FakeNetwork& network) : n_(network) {}
  std::expected<std::vector<InterfaceStatistics>, core::SamplingError> interfaces() override {
    return n_.interfaces;
  }
  std::optional<std::string> primaryInterface() override {
    ++n_.primaryReads;
    return n_.primary;
  }
  bool networkChanged() override {
    ++n_.changeChecks;
    // Reports a change once and clears it, as a watch does that consumes its messages. Left set,
    // it would force a route read on every tick and hide the caching.
    return std::exchange(n_.changed, false);
  }

 private:
  FakeNetwork& n_;
};

class NetworkSamplerTest : public ::testing::Test {
 protected:
  // The order of these members matters: the sampler's facility and clock refer to the first two,
  // so they must be built before it and destroyed after it.
  FakeNetwork network;
  NetworkSampler::Instant now{std::chrono::hours(1)};
  NetworkSampler sampler{std::make_unique<FakeNetworkFacility>(network), [this] { return now; }};

  // For reads that should succeed. A failure is recorded and the test goes on with empty stats;
  // tests that expect an error call sampler.read() themselves.
  core::NetworkStats read() {
    auto stats = sampler.read();
    EXPECT_TRUE(stats);
    return stats.value_or(core::NetworkStats{});
  }
};

TEST_F(NetworkSamplerTest, SumsHardwareInterfacesAndReportsThePrimaryEvenWhenUncounted) {
  network.primary = "tun0";
  network.interfaces = std::vector<InterfaceStatistics>{
      {"eth0", true, 1000, 100}, {"wlp2s0", true, 5000, 500}, {"tun0", false, 100, 100}, {"lo", false, 7, 7}};
  auto first = read();
  EXPECT_EQ(first, (core::NetworkStats{0, 0, "tun0"}));
  EXPECT_EQ(network.primaryReads, 1);

  now += std::chrono::milliseconds(500);
  network.interfaces = std::vector<InterfaceStatistics>{
      {"eth0", true, 1500, 200}, {"wlp2s0", true, 5500, 600}, {"tun0", false, 100000, 100000}, {"lo", false, 9000000, 9000000}};
  // In: (500 + 500) / 0.5 s = 2000. Out: (100 + 100) / 0.5 s = 400. The large jumps on tun0 and lo
  // add nothing, though tun0 is still named as primary.
  EXPECT_EQ(read(), (core::NetworkStats{2000, 400, "tun0"}));
}

TEST_F(NetworkSamplerTest, FailedReadKeepsThePreviousCounters) {
  network.interfaces = std::vector<InterfaceStatistics>{{"eth0", true, 1000, 100}};
  read();
  now += std::chrono::seconds(1);
  network.interfaces = std::unexpected(core::SamplingError::sysctl("/sys/class/net", ENOENT));
  auto failed = sampler.read();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), core::SamplingError::sysctl("/sys/class/net", ENOENT));

  now += std::chrono::seconds(1);
  network.interfaces = std::vector<InterfaceStatistics>{{"eth0", true, 3000, 500}};
  auto stats = read();
  // (3000 - 1000) / 2 = 1000. Had the failed read moved the stored time, the same bytes over one
  // second would read 2000.
  EXPECT_EQ(stats.inBPS, 1000);  // over the two seconds since the last success
  EXPECT_EQ(stats.outBPS, 200);
}

TEST_F(NetworkSamplerTest, PrimaryInterfaceIsCachedUntilAChangeOrThirtySeconds) {
  network.primary = "wlp2s0";
  read();
  // The route changes with no announcement, so the old name must stay until the cache runs out.
  network.primary = "eth0";
  now += std::chrono::seconds(29);
  EXPECT_EQ(read().primaryInterface, "wlp2s0");
  // Exactly thirty seconds after the first read: the limit itself already counts as expired.
  now += std::chrono::seconds(1);
  EXPECT_EQ(read().primaryInterface, "eth0");
  EXPECT_EQ(network.primaryReads, 2);

  // A change announced 5 seconds after the last read of the route.
  network.primary = std::nullopt;
  network.changed = true;
  now += std::chrono::seconds(5);
  // Only five seconds old, so it is the announcement that drops the cached name.
  EXPECT_EQ(read().primaryInterface, std::nullopt);
  EXPECT_EQ(network.primaryReads, 3);

  // No route is cached like a name.
  network.primary = "eth0";
  now += std::chrono::seconds(5);
  EXPECT_EQ(read().primaryInterface, std::nullopt);
  EXPECT_EQ(network.primaryReads, 3);
  // The check is made even on the read where age alone renews the route.
  EXPECT_EQ(network.changeChecks, 5);  // asked on every read
}

// ---- The sampler over a /sys and /proc tree ----------------------------------------

TEST(NetworkSamplerLinux, ReadsSysfsAndTheRouteTableUnderGivenRoots) {
  const ombrelith::testing::TestFolder scratch;
  const fs::path root = scratch.path();
  // Paths must be relative: joining one with a leading slash would discard the root and write to
  // the real system. Writing again replaces the old text, which is how the counters advance.
  auto write = [&](const fs::path& relative, const std::string& text) {
    fs::create_directories((root / relative).parent_path());
    std::ofstream(root / relative) << text;
  };
  auto counters = [&](const std::string& name, std::uint64_t rx, std::uint64_t tx) {
    write("sys/class/net/" + name + "/statistics/rx_bytes", std::to_string(rx) + "\n");
    write("sys/class/net/" + name + "/statistics/tx_bytes", std::to_string(tx) + "\n");
  };
  // The entry's existence marks eth0 as hardware, so an empty file will do. docker0 gets none and
  // is left out of the rates.
  write("sys/class/net/eth0/device", "");
  counters("eth0", 1000, 100);
  counters("docker0", 1000, 100);
  // A destination and mask of all zeros make this the default route, so eth0 is the primary
  // interface.
  write("proc/net/route",
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n");

  NetworkSampler::Instant now{};
  NetworkSampler sampler(NetworkSampler::liveFacility(platform::SystemRoots::under(root)), [&] { return now; });
  auto first = sampler.read();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (core::NetworkStats{0, 0, "eth0"}));

  now += std::chrono::seconds(2);
  counters("eth0", 5000, 300);
  counters("docker0", 900000, 900000);
  auto second = sampler.read();
  ASSERT_TRUE(second);
  // (5000 - 1000) / 2 = 2000 in and (300 - 100) / 2 = 100 out; docker0's jump of 899000 is not in
  // either.
  EXPECT_EQ(second->inBPS, 2000);
  EXPECT_EQ(second->outBPS, 100);

  fs::remove_all(root);
  auto failed = sampler.read();
  ASSERT_FALSE(failed);
  // The error carries the full path under the given root, not the plain /sys path.
  EXPECT_EQ(failed.error(), core::SamplingError::sysctl((root / "sys" / "class" / "net").string(), ENOENT));
}

TEST(NetworkSamplerLinux, ThisMachine) {
  NetworkSampler sampler;
  auto first = sampler.read();
  if (!first) GTEST_SKIP() << "no interface list here: " << first.error().describe();
  auto interfaces = platform::readInterfaceStatistics();
  ASSERT_TRUE(interfaces);
  if (NetworkMath::countedNames(*interfaces).empty()) GTEST_SKIP() << "no network interface on hardware here";
  EXPECT_EQ(first->inBPS, 0);
  // Gives the second read a measurable interval; with none the rates would be 0 whatever the
  // counters did.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto second = sampler.read();
  ASSERT_TRUE(second);
  // Real traffic is unknown, so the sign is all that can be checked.
  EXPECT_GE(second->inBPS, 0);
  EXPECT_GE(second->outBPS, 0);
  EXPECT_EQ(second->primaryInterface, platform::defaultRouteInterface());
}

}  // namespace network_sampler_tests
}  // namespace ombrelith::sampling

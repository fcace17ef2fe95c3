/*
 * Checks the interface list and the choice of the default route's interface against files laid out
 * like /proc and /sys. SystemRoots::under points the readers at a fixture or scratch folder, so
 * the results do not depend on the machine's own network. The route parsers are fed table text
 * directly, and defaultRouteInterface is run on whole folders to show that the IPv6 table decides
 * when the IPv4 one has no default route.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

#include "Platform/NetworkInterfaces.h"
#include "Testing/Fixtures.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace network_interfaces_tests {

namespace fs = std::filesystem;
using ombrelith::testing::fixtures;

TEST(NetworkInterfaces, CountersAndHardwareFromSysfs) {
  auto interfaces = readInterfaceStatistics(SystemRoots::under(fixtures / "net"));
  ASSERT_TRUE(interfaces);
  // "gone" lost its tx_bytes while it was read: left out.
  EXPECT_EQ(*interfaces, (std::vector<InterfaceStatistics>{
                             {"docker0", false, 120000, 130000},
                             {"enx00e04c680001", true, 300, 200},
                             {"eth0", true, 1843221, 99120},
                             {"lo", false, 4400, 4400},
                             {"tun0", false, 5000, 6000},
                             {"veth1a2b3c", false, 130000, 120000},
                             {"wlp2s0", true, 77000111, 5120000},
                         }));

  // A missing folder gives no result at all, which is not the same as an empty list.
  EXPECT_FALSE(readInterfaceStatistics(SystemRoots::under(fixtures / "absent")));
}

TEST(NetworkInterfaces, IPv4DefaultRoute) {
  auto roots = SystemRoots::under(fixtures / "net");
  EXPECT_EQ(defaultRouteInterface(roots), "eth0");  // metric 100 beats the Wi-Fi's 600

  const char* header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    std::string table;
    std::optional<std::string> interface;
  };
  for (const auto& [table, interface] : {
           Case{"", std::nullopt},
           Case{header, std::nullopt},
           // A route that is down or a reject route carries nothing.
           Case{std::string(header) + "eth0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
           Case{std::string(header) + "eth0\t00000000\t00000000\t0201\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
           // Only 0.0.0.0/0 is the default.
           Case{std::string(header) + "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n", std::nullopt},
           // Equal metrics: the first one listed.
           Case{std::string(header) + "wwan0\t00000000\t01000A0A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n" +
                    "eth1\t00000000\t0100000A\t0003\t0\t0\t50\t00000000\t0\t0\t0\n",
                "wwan0"},
       })
    EXPECT_EQ(parseIPv4DefaultRoute(table), interface) << table;
}

TEST(NetworkInterfaces, IPv6DefaultRouteWhenThereIsNoIPv4One) {
  // The kernel's unreachable default on lo never counts.
  const char* loOnly =
      "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200       lo\n";
  EXPECT_EQ(parseIPv6DefaultRoute(loOnly), std::nullopt);
  EXPECT_EQ(parseIPv6DefaultRoute(""), std::nullopt);

  const testing::TestFolder scratch;
  const fs::path folder = scratch.path();
  // The folders exist but hold no route files yet, so the first check covers missing tables.
  fs::create_directories(folder / "proc" / "net");
  auto roots = SystemRoots::under(folder);
  EXPECT_EQ(defaultRouteInterface(roots), std::nullopt);  // neither table

  fs::copy_file(fixtures / "net" / "proc" / "net" / "ipv6_route", folder / "proc" / "net" / "ipv6_route");
  // The temporary stream is closed at the end of this statement, so the header is on disk before
  // the next read. A table with only a header has no default route and lets the IPv6 one decide.
  std::ofstream(folder / "proc" / "net" / "route")
      << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  EXPECT_EQ(defaultRouteInterface(roots), "wlp2s0");
}

}  // namespace network_interfaces_tests
}  // namespace ombrelith::platform

/*
 * Checks which listening ports are reported as reachable from other machines, and the rules for
 * addresses, explanations and firewall output behind that. The rules are called directly on plain
 * strings, while the live source reads a fake process table and gets its firewall answer from a
 * callback. That callback may run only when the caller asks for the firewall.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/OpenPorts.h"

namespace ombrelith::projects {
namespace open_ports_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

// Each inode becomes a descriptor numbered from 3 upwards, so {1, 2, 3} gives descriptors 3, 4 and
// 5. The inodes must match those in the tcp and tcp6 rows, as that is what ties a listener to its
// process.
FakeProcess portsProcess(int pid, unsigned uid, std::string tcp, std::string tcp6, std::vector<int> inodes) {
  FakeProcess process;
  process.pid = pid;
  process.comm = "node";
  process.uid = uid;
  process.tcp = std::move(tcp);
  process.tcp6 = std::move(tcp6);
  process.descriptors = std::vector<FakeDescriptor>{};
  for (int inode : inodes)
    process.descriptors->push_back(
        {static_cast<int>(process.descriptors->size()) + 3, "socket:[" + std::to_string(inode) + "]", 02});
  return process;
}

// An IPv4 endpoint is 8 hex digits, a colon and 4 more, 13 characters in all; an IPv6 one has 37.
// The length therefore picks a blank remote address of the same family.
std::string portsListener(const std::string& local, int inode) {
  return FakeProcessTree::inetRow(local, local.size() > 13 ? std::string(32, '0') + ":0000" : "00000000:0000", "0A",
                                  inode);
}

TEST(OpenPortRules, ExposureExplanationsAndFirewallOutputs) {
  EXPECT_TRUE(OpenPortRules::isExposed("*"));
  EXPECT_TRUE(OpenPortRules::isExposed("192.168.1.24"));
  EXPECT_FALSE(OpenPortRules::isExposed("127.0.0.1"));
  EXPECT_FALSE(OpenPortRules::isExposed("::1"));
  // Loopback written as an IPv4-mapped IPv6 address is still loopback, in upper case too.
  EXPECT_FALSE(OpenPortRules::isExposed("::FFFF:127.0.0.1"));
  // Known listeners are the Linux ones; macOS's own (AirPlay's receiver)
  // do not run here and are not explained.
  EXPECT_TRUE(OpenPortRules::explanation("kdeconnectd", 1716));
  // Name and port have to fit together: the same program on another port gets no explanation.
  EXPECT_FALSE(OpenPortRules::explanation("kdeconnectd", 8000));
  EXPECT_FALSE(OpenPortRules::explanation("ControlCenter", 5000));

  // The number after State decides, even where the words before it say the opposite.
  EXPECT_EQ(OpenPortRules::firewallState("Firewall is disabled. (State = 1)"), true);
  EXPECT_EQ(OpenPortRules::firewallState("Firewall is enabled. (State = 0)"), false);
  EXPECT_EQ(OpenPortRules::firewallState("Stealth mode is on"), true);
  EXPECT_EQ(OpenPortRules::firewallState(""), std::nullopt);
}

TEST(LiveOpenPorts, OnlyTheUsersReachableListenersOncePerProcessAndPort) {
  FakeProcessTree tree;
  // Port 3000 over IPv4 and IPv6, and a loopback-only 5173.
  tree.add(portsProcess(700, 1000, portsListener("00000000:0BB8", 1) + portsListener("0100007F:1435", 2),
                        portsListener(std::string(32, '0') + ":0BB8", 3), {1, 2, 3}));
  // The same port held by a second process. The lower pid comes first in the result although it is
  // added later.
  tree.add(portsProcess(650, 1000, portsListener("00000000:0BB8", 4), "", {4}));
  tree.add(portsProcess(800, 0, portsListener("00000000:0016", 5), "", {5}));  // another user's sshd
  tree.add(
      portsProcess(900, 1000, "", portsListener("0000000000000000FFFF00000100007F:1F90", 6), {6}));  // mapped loopback

  int firewallRuns = 0;
  LiveOpenPorts source(ProcessInspector(tree.roots()), 1000, [&] {
    ++firewallRuns;
    return std::optional<bool>(true);
  });
  auto reading = source.read(false);
  std::vector<std::string> ids;
  for (const auto& port : reading.ports) ids.push_back(port.id());
  // Process 700 listens on 3000 over both IPv4 and IPv6 but appears once, as tcp4. Port 5173 and
  // the mapped 8080 are loopback only, and port 22 belongs to uid 0, so they are missing.
  EXPECT_EQ(ids, (std::vector<std::string>{"650:tcp4:*:3000", "700:tcp4:*:3000"}));
  EXPECT_FALSE(reading.firewallOn);
  EXPECT_FALSE(reading.stealthOn);
  // A plain read must not start the firewall check; only the read(true) below raises the count to
  // one.
  EXPECT_EQ(firewallRuns, 0);
  EXPECT_EQ(source.read(true).firewallOn, true);
  EXPECT_EQ(firewallRuns, 1);
}

}  // namespace open_ports_tests
}  // namespace ombrelith::projects

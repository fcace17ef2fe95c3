/*
 * Checks which processes count as the user's SSH sessions and how each is described. Command name
 * and owner decide whether a process is taken, its arguments give the host and forwards, and its
 * sockets are supplied through the fake network tables.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/LiveRemoteSessions.h"

namespace ombrelith::projects {
namespace live_remote_sessions_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

// Takes uid and parent explicitly, because ownership decides which clients are listed. Descriptors
// start out readable and empty, and tests with sockets replace them.
FakeProcess sshProcess(int pid, std::string comm, unsigned uid, int parent, std::vector<std::string> arguments) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.uid = uid;
  process.parentPID = parent;
  process.arguments = std::move(arguments);
  process.descriptors = std::vector<FakeDescriptor>{};
  return process;
}

TEST(LiveRemoteSessions, TheUsersSSHClientsWithTheirPeerAndForwards) {
  FakeProcessTree tree;
  tree.add(sshProcess(1, "systemd", 0, 0, {"/sbin/init"}));
  tree.add(sshProcess(10, "bash", 1000, 1, {"bash"}));
  auto shell = sshProcess(20, "ssh", 1000, 10, {"ssh", "demo@build.example"});
  shell.tcp = FakeProcessTree::inetRow("0100007F:D431", "0A0200C0:0016", "02", 1) +
              FakeProcessTree::inetRow("0100007F:D432", "0B0200C0:0016", "01", 2);
  shell.descriptors = std::vector<FakeDescriptor>{{3, "socket:[1]", 02}, {4, "socket:[2]", 02}};
  tree.add(shell);
  auto tunnel = sshProcess(30, "ssh", 1000, 1, {"ssh", "-N", "-L", "8080:localhost:80", "db.example"});
  // A listener on hex 1F90, which is 8080, the local port named by the -L argument.
  tunnel.tcp = FakeProcessTree::inetRow("0100007F:1F90", "00000000:0000", "0A", 3);
  tunnel.descriptors = std::vector<FakeDescriptor>{{3, "socket:[3]", 02}};
  tree.add(tunnel);
  tree.add(sshProcess(40, "ssh", 0, 1, {"ssh", "root@elsewhere"}));  // another user's
  tree.add(sshProcess(50, "sshd", 1000, 1, {"sshd: demo@pts/0"}));   // the server

  auto sessions = LiveRemoteSessions(ProcessInspector(tree.roots()), 1000).read();
  ASSERT_EQ(sessions.size(), 2u);
  // Sorting by pid keeps the checks below independent of the order in which read returns the
  // sessions.
  std::sort(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  EXPECT_EQ(sessions[0].pid, 20);
  // The login name before the @ is dropped, so only the machine remains.
  EXPECT_EQ(sessions[0].host, "build.example");
  EXPECT_EQ(sessions[1].pid, 30);
  // The -N and -L arguments describe a client that runs no remote command and only forwards a
  // port, so it is reported as a tunnel.
  EXPECT_EQ(sessions[1].kind, core::RemoteSession::Kind::tunnel);
  EXPECT_FALSE(sessions[1].forwards.empty());
}

}  // namespace live_remote_sessions_tests
}  // namespace ombrelith::projects

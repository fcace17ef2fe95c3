/*
 * Checks how facts about processes are read from /proc-style data. The fixture cases describe
 * processes, add them to a FakeProcessTree and give its roots to a ProcessInspector, whose answers
 * are compared with values worked out by hand. The address cases call static functions and need no
 * tree. The last case asks the live inspector about the test process itself and compares the
 * answers with what the system calls report.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "FakeProcessTree.h"
#include "Projects/ProcessLookup.h"

namespace ombrelith::projects {
namespace process_lookup_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

FakeProcess inspectorFixtureProcess(int pid, std::string comm, int parent = 1) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  // The parameter has been moved from by now, so the argument and the path below are built from
  // process.comm.
  process.arguments = {process.comm};
  process.exe = "/usr/bin/" + process.comm;
  process.cwd = "/home/demo/site";
  return process;
}

// Right-aligns the bytes in a 16-byte address and leaves zeros in front. Four bytes fill places 12
// to 15, where the IPv4 cases expect them; FF FF plus four bytes gives the IPv4-mapped form. The
// list may hold at most 16 values, or the unsigned start index wraps.
std::array<std::uint8_t, 16> inspectorAddress(std::initializer_list<int> bytes) {
  std::array<std::uint8_t, 16> address{};
  std::size_t at = 16 - bytes.size();
  for (int b : bytes) address[at++] = static_cast<std::uint8_t>(b);
  return address;
}

TEST(ProcessInspector, DescriptorsSortFilesSocketsAndTheRest) {
  FakeProcessTree tree;
  auto process = inspectorFixtureProcess(100, "node");
  // The last number is the open flags in octal, and its two lowest bits are the access mode:
  // 0100000 ends in 0 for read, 0102001 in 1 for write, 0100002 in 2 for both. The number in
  // socket:[11] is the inode that ties a descriptor to a row of the tables below.
  process.descriptors = std::vector<FakeDescriptor>{
      {0, "/dev/null", 0100000}, {1, "/tmp/out.log", 0102001},     {2, "/tmp/db", 0100002}, {3, "socket:[11]", 02},
      {4, "socket:[12]", 02},    {5, "socket:[13]", 02},           {6, "socket:[21]", 02},  {7, "socket:[99]", 02},
      {8, "pipe:[5]", 0},        {9, "anon_inode:[eventpoll]", 02}};
  process.tcp = FakeProcessTree::inetRow("00000000:0BB8", "00000000:0000", "0A", 11) +
                FakeProcessTree::inetRow("0100007F:D431", "0A0200C0:01BB", "01", 12);
  // The reversal works per 32-bit word, so the mapped prefix shows as FFFF0000 before the IPv4
  // word. State 08 is close-wait.
  process.tcp6 = FakeProcessTree::inetRow("0000000000000000FFFF00000100007F:0BB9",
                                          "0000000000000000FFFF00000A0200C0:01BB", "08", 13);
  // Inode 21 belongs to descriptor 6. Inode 99 is in none of the tables, so descriptor 7 must land
  // among the rest.
  process.unixTable = "0000000026ac9b97: 00000003 00000000 00000000 0001 03  21 /run/a\n";
  tree.add(process);

  ProcessInspector inspector(tree.roots());
  auto descriptors = inspector.descriptors(100);
  ASSERT_TRUE(descriptors);
  EXPECT_EQ(descriptors->openFiles, (std::vector<ProcessDetails::OpenFile>{{0, "/dev/null", OpenFileAccess::read},
                                                                           {1, "/tmp/out.log", OpenFileAccess::write},
                                                                           {2, "/tmp/db", OpenFileAccess::readWrite}}));
  ASSERT_EQ(descriptors->sockets.size(), 3u);
  EXPECT_EQ(descriptors->sockets[0],
            (SocketEntry{3, SocketTransport::tcp, false, std::nullopt, 3000, std::nullopt, 0, TCPState::listen}));
  EXPECT_EQ(descriptors->sockets[1], (SocketEntry{4, SocketTransport::tcp, false, "127.0.0.1", 54321, "192.0.2.10", 443,
                                                  TCPState::established}));
  // An IPv6 socket with IPv4-mapped ends reads as dotted IPv4 text.
  EXPECT_EQ(descriptors->sockets[2],
            (SocketEntry{5, SocketTransport::tcp, true, "127.0.0.1", 3001, "192.0.2.10", 443, TCPState::closeWait}));
  EXPECT_EQ(descriptors->unixSockets, 1);
  EXPECT_EQ(descriptors->other, 3);  // an unknown socket, a pipe, an event queue
  EXPECT_EQ(inspector.sockets(100), descriptors->sockets);
  EXPECT_EQ(inspector.connectedUnixSockets(100), 1);

  // Of the three TCP sockets just the one in the listen state counts as a port. Its missing local
  // address, nullopt in the socket entry, becomes "*" here.
  auto ports = inspector.listeningPorts(100);
  ASSERT_EQ(ports.size(), 1u);
  EXPECT_EQ(ports[0], (core::ListeningPort{100, 3000, core::ListeningPort::Transport::tcp4, "*", std::nullopt}));
  // No process 555 was added. The descriptor call reports that as ESRCH, while the socket list is
  // simply empty, so a caller who must tell "gone" from "no sockets" needs the first.
  EXPECT_EQ(inspector.descriptors(555).error(), ESRCH);
  EXPECT_TRUE(inspector.sockets(555).empty());
}

TEST(ProcessInspector, AddressTexts) {
  // An all-zero address means unbound: socketAddress gives no text for it, listeningAddress gives
  // "*".
  EXPECT_FALSE(ProcessInspector::socketAddress(inspectorAddress({0, 0, 0, 0}), false));
  EXPECT_FALSE(ProcessInspector::socketAddress({}, true));
  EXPECT_EQ(ProcessInspector::socketAddress(inspectorAddress({192, 0, 2, 10}), false), "192.0.2.10");
  EXPECT_EQ(ProcessInspector::socketAddress(inspectorAddress({0xFF, 0xFF, 127, 0, 0, 1}), true), "127.0.0.1");
  EXPECT_EQ(ProcessInspector::socketAddress(inspectorAddress({1}), true), "::1");
  EXPECT_EQ(ProcessInspector::listeningAddress({}, false), "*");
  EXPECT_EQ(ProcessInspector::listeningAddress({}, true), "*");
  EXPECT_EQ(ProcessInspector::listeningAddress(inspectorAddress({127, 0, 0, 1}), false), "127.0.0.1");
  // The mapped form is kept for a listener, although socketAddress shortens the same bytes to
  // 127.0.0.1.
  EXPECT_EQ(ProcessInspector::listeningAddress(inspectorAddress({0xFF, 0xFF, 127, 0, 0, 1}), true), "::ffff:127.0.0.1");
}

TEST(ProcessInspector, ParentChainStopsAtInitLoopsAndUnreadableAncestors) {
  FakeProcessTree tree;
  tree.add(inspectorFixtureProcess(1, "systemd", 0));
  tree.add(inspectorFixtureProcess(10, "bash", 1));
  tree.add(inspectorFixtureProcess(11, "npm", 10));
  tree.add(inspectorFixtureProcess(20, "a", 21));  // 20 and 21 point at each other
  tree.add(inspectorFixtureProcess(21, "b", 20));
  tree.add(inspectorFixtureProcess(30, "orphan", 777));  // 777 unreadable
  // A hundred processes in one line, each the child of the next number, longer than the chain may
  // grow.
  for (int pid = 100; pid < 200; ++pid) tree.add(inspectorFixtureProcess(pid, "deep", pid + 1));

  ProcessInspector inspector(tree.roots());
  // The walk starts at the given parent, so process 12 itself need not exist. Process 1 is
  // included and ends the chain.
  EXPECT_EQ(inspector.parentChain(12, 11),
            (std::vector<ProcessDetails::Ancestor>{{11, "npm"}, {10, "bash"}, {1, "systemd"}}));
  EXPECT_TRUE(inspector.parentChain(1, 0).empty());
  // The starting pid counts as already visited: after 21 the next parent is 20 again, and the walk
  // stops with one ancestor.
  EXPECT_EQ(inspector.parentChain(20, 21), (std::vector<ProcessDetails::Ancestor>{{21, "b"}}));
  // An ancestor that can't be read ends the chain without an entry, and those found before it
  // stay.
  EXPECT_EQ(inspector.parentChain(31, 30), (std::vector<ProcessDetails::Ancestor>{{30, "orphan"}}));
  // The cap is 64 ancestors, which bounds the work even where there is no loop.
  EXPECT_EQ(inspector.parentChain(99, 100).size(), 64u);
}

TEST(ProcessInspectorLive, ThisProcessReadsWholly) {
  const auto& inspector = ProcessInspector::live();
  const std::int32_t self = ::getpid();
  auto identity = inspector.identity(self);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->parentPID, ::getppid());
  EXPECT_EQ(identity->uid, ::geteuid());
  EXPECT_EQ(inspector.basics(self)->processGroupID, ::getpgrp());
  EXPECT_FALSE(inspector.arguments(self).empty());
  EXPECT_TRUE(inspector.descriptors(self));
  EXPECT_TRUE(inspector.usage(self));
  auto chain = inspector.parentChain(self, identity->parentPID);
  // Stops the case before front() is called on an empty vector.
  ASSERT_FALSE(chain.empty());
  EXPECT_EQ(chain.front().pid, ::getppid());
  EXPECT_TRUE(inspector.userName(::geteuid()));
}

}  // namespace process_lookup_tests
}  // namespace ombrelith::projects

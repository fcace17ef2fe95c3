/*
 * Checks how ProcessInspection reads a process in depth: identity, arguments, links, descriptors,
 * sockets and usage. The first tests run on a FakeProcessTree, whose roots the inspection is given
 * in place of the real /proc, or pass bytes straight to the parsers. The live tests read this very
 * process and compare the answers with what the kernel says by another way. Sockets are the thread
 * between the two halves: a descriptor gives an inode, and the inode is the key into the socket
 * tables, which come either from text rows or from netlink messages and must be equal.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_set>

#include "Core/Foundation/UniqueFd.h"
#include "FakeProcessTree.h"
#include "Platform/ProcessInDepth.h"

namespace ombrelith::platform {
namespace process_in_depth_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

// The executable and first argument are derived from `comm`, so a test about a name the kernel has
// cut must replace one of them with the full name. Each test changes only the fields it is about.
FakeProcess inspectedFixtureProcess(int pid, std::string comm) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.arguments = {"/usr/bin/" + process.comm};
  process.exe = "/usr/bin/" + process.comm;
  process.cwd = "/home/demo";
  return process;
}

// One netlink message of a socket-diagnostics reply, appended to `datagram`.
void appendDiagMessage(std::vector<std::byte>& datagram, std::uint16_t type, const void* payload, std::size_t size,
                       std::uint16_t flags = NLM_F_MULTI) {
  nlmsghdr header{};
  // The length counts the 16-byte header and the payload but no padding, while the space taken
  // below is rounded up to 4 bytes so that the next message starts aligned. For a status of 4
  // bytes both are 20.
  header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
  header.nlmsg_type = type;
  header.nlmsg_flags = flags;
  // The offset is taken before the resize, and the address only after it, since growing the vector
  // may move its bytes.
  const std::size_t at = datagram.size();
  datagram.resize(at + NLMSG_SPACE(size));
  std::memcpy(datagram.data() + at, &header, sizeof header);
  if (size > 0) std::memcpy(datagram.data() + at + NLMSG_HDRLEN, payload, size);
}

// A socket as the kernel describes it: addresses in their text form, ports
// and state as the kernel numbers them.
inet_diag_msg diagSocket(int family, const char* local, std::uint16_t localPort, const char* remote,
                         std::uint16_t remotePort, std::uint8_t state, std::uint32_t inode) {
  // Zeroed first: an IPv4 address fills only 4 of the 16 address bytes, and the rest must not hold
  // chance values.
  inet_diag_msg message{};
  message.idiag_family = static_cast<std::uint8_t>(family);
  message.idiag_state = state;
  // Ports travel in network byte order; the state and the inode below stay in the machine's own.
  message.id.idiag_sport = htons(localPort);
  message.id.idiag_dport = htons(remotePort);
  ::inet_pton(family, local, message.id.idiag_src);
  ::inet_pton(family, remote, message.id.idiag_dst);
  message.idiag_inode = inode;
  return message;
}

// The payload is one int: 0 for success, or an errno made negative. Both NLMSG_DONE and
// NLMSG_ERROR are built this way here.
void appendDiagStatus(std::vector<std::byte>& datagram, std::uint16_t type, int status) {
  appendDiagMessage(datagram, type, &status, sizeof status);
}

// The TCP and UDP rows of this process's own /proc/net text tables.
SocketTables thisProcessTextTables() {
  SocketTables tables;
  struct Table {
    const char* path;
    bool isTCP, isIPv6;
  };
  // The four tables add up in one SocketTables, keyed by inode. Where the machine has no IPv6 its
  // files are absent, and the parser is given empty text.
  for (const Table& table : {Table{"/proc/self/net/tcp", true, false}, Table{"/proc/self/net/tcp6", true, true},
                             Table{"/proc/self/net/udp", false, false}, Table{"/proc/self/net/udp6", false, true}}) {
    std::ifstream file(table.path);
    std::stringstream text;
    text << file.rdbuf();
    parseInetSocketTable(text.str(), table.isTCP, table.isIPv6, tables);
  }
  return tables;
}

// The inode fstat gives for a socket is the number in its "socket:[...]" link and in the kernel's
// tables. 0 stands for failure.
std::uint64_t socketInodeOf(int fd) {
  struct stat entry {};
  return ::fstat(fd, &entry) == 0 ? entry.st_ino : 0;
}

TEST(ProcessInspection, IdentityTrustsOnlyTheLastParenthesisAndRebuildsCutNames) {
  FakeProcessTree tree;
  // A name with both parentheses inside, in the wrong order, so neither the first ")" nor the last
  // "(" marks its limits.
  auto odd = inspectedFixtureProcess(200, "my ) odd (name");
  odd.parentPID = 150;
  odd.processGroup = 150;
  odd.startTicks = 250;
  tree.add(odd);
  // The kernel keeps 15 bytes of a name. "typescript-lang" is just that long, so it may be cut,
  // and the file name of the executable, which begins with it, gives the whole.
  auto cut = inspectedFixtureProcess(201, "typescript-lang");
  cut.exe = "/usr/lib/node_modules/bin/typescript-language-server";
  tree.add(cut);
  // Here the executable's name does not begin with the cut one, as with a script run by an
  // interpreter, so the full name has to come from the first argument.
  auto cutByArgument = inspectedFixtureProcess(202, "lua-language-se");
  cutByArgument.exe = "/usr/bin/other";
  cutByArgument.arguments = {"/opt/lua/lua-language-server", "--stdio"};
  tree.add(cutByArgument);

  ProcessInspection inspection(tree.roots());
  auto identity = inspection.identity(200);
  ASSERT_TRUE(identity);
  EXPECT_EQ(identity->name, "my ) odd (name");
  EXPECT_EQ(identity->parentPID, 150);
  EXPECT_EQ(identity->processGroupID, 150);
  EXPECT_EQ(identity->uid, 1000u);
  EXPECT_EQ(identity->startTicks, 250u);
  // Start ticks count from boot, which the fixture puts at 1700000000. With 100 ticks a second,
  // 250 ticks make a start 2.5 seconds later.
  EXPECT_NEAR(core::ReferenceClock::toUnixSeconds(identity->startedAt), 1700000000.0 + 250.0 / ::sysconf(_SC_CLK_TCK),
              1e-3);
  EXPECT_EQ(inspection.identity(201)->name, "typescript-language-server");
  EXPECT_EQ(inspection.identity(202)->name, "lua-language-server");
  EXPECT_FALSE(inspection.identity(999));
  EXPECT_FALSE(inspection.identity(0));
}

TEST(ProcessInspection, ZombiesDeletedExecutablesAndOtherUsersProcesses) {
  FakeProcessTree tree;
  // A zombie has given up its memory and files: no links to read and an empty command line, but
  // still an identity.
  auto zombie = inspectedFixtureProcess(300, "defunct");
  zombie.state = 'Z';
  zombie.exe.reset();
  zombie.cwd.reset();
  zombie.arguments.clear();
  tree.add(zombie);
  auto replaced = inspectedFixtureProcess(301, "tool");
  replaced.exe = "/usr/bin/tool (deleted)";
  tree.add(replaced);
  // What the kernel shows another user's process: stat, status and cmdline,
  // but no readable links or descriptors.
  auto foreign = inspectedFixtureProcess(302, "sshd");
  foreign.uid = 0;
  foreign.exe.reset();
  foreign.cwd.reset();
  tree.add(foreign);

  ProcessInspection inspection(tree.roots());
  EXPECT_TRUE(inspection.identity(300)->isZombie());
  EXPECT_TRUE(inspection.arguments(300).empty());
  EXPECT_EQ(inspection.executablePath(301), "/usr/bin/tool");
  auto other = inspection.identity(302);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->uid, 0u);
  // The links can't be read, so there is no value, although the command line names a likely path:
  // the inspection does not fill one in from the other.
  EXPECT_FALSE(inspection.executablePath(302));
  EXPECT_FALSE(inspection.workingDirectory(302));
  EXPECT_EQ(inspection.arguments(302), std::vector<std::string>{"/usr/bin/sshd"});
  EXPECT_FALSE(inspection.descriptors(302));
  // A process that does not exist is told apart from one that may not be read: ESRCH here, no
  // descriptors for the foreign one above.
  EXPECT_EQ(inspection.descriptors(999).error(), ESRCH);
  EXPECT_EQ(inspection.threadCount(999).error(), ESRCH);
}

TEST(ProcessInspection, DescriptorsCarryAccessAndSocketInodes) {
  FakeProcessTree tree;
  auto process = inspectedFixtureProcess(400, "node");
  // The third value is the octal flags of fdinfo, whose lowest two bits are the access: 0102001
  // gives 1, O_WRONLY, and 0100002 gives 2, O_RDWR. Descriptor 10 is listed before 7 and 8 on
  // purpose, to check the sorting.
  process.descriptors = std::vector<FakeDescriptor>{
      {0, "/dev/null", 0100000}, {1, "/tmp/log.txt", 0102001}, {2, "/tmp/db.sqlite", 0100002},
      {10, "socket:[5001]", 02}, {7, "pipe:[77]", 0},          {8, "anon_inode:[eventpoll]", 02}};
  tree.add(process);

  ProcessInspection inspection(tree.roots());
  auto descriptors = inspection.descriptors(400);
  ASSERT_TRUE(descriptors);
  ASSERT_EQ(descriptors->size(), 6u);
  using Kind = InspectedDescriptor::Kind;
  EXPECT_EQ((*descriptors)[0], (InspectedDescriptor{0, Kind::file, "/dev/null", O_RDONLY, 0}));
  EXPECT_EQ((*descriptors)[1].accessMode, O_WRONLY);
  EXPECT_EQ((*descriptors)[2].accessMode, O_RDWR);
  EXPECT_EQ((*descriptors)[3].kind, Kind::other);  // fd 7, in number order
  EXPECT_EQ((*descriptors)[4].kind, Kind::other);
  // The inode is taken from the link text. The access stays -1 for a socket, even though its flags
  // here say 02.
  EXPECT_EQ((*descriptors)[5], (InspectedDescriptor{10, Kind::socket, "socket:[5001]", -1, 5001}));
}

TEST(ProcessInspection, SocketTablesOfEveryFamilyAndState) {
  FakeProcessTree tree;
  auto process = inspectedFixtureProcess(500, "server");
  // Each group of 8 hex digits is a 32-bit word as a little-endian machine prints it, so 0A0000C0
  // reads backwards as 192.0.0.10. Ports are plain hex: 0BB8 is 3000 and 01BB is 443. The
  // malformed row at the end must be skipped without losing the rows before it.
  process.tcp = FakeProcessTree::inetRow("00000000:0BB8", "00000000:0000", "0A", 11) +
                FakeProcessTree::inetRow("0100007F:D431", "0A0000C0:01BB", "01", 12) +
                FakeProcessTree::inetRow("0100007F:D432", "0A0000C0:01BB", "06", 13) + "   9: malformed row\n";
  // An IPv6 address is four such words, each reversed by itself: B80D0120 gives the bytes 20 01 0D
  // B8. The second row pairs an IPv4 address mapped into IPv6 with a plain IPv6 one.
  process.tcp6 = FakeProcessTree::inetRow("00000000000000000000000000000000:0BB9",
                                          "00000000000000000000000000000000:0000", "0A", 14) +
                 FakeProcessTree::inetRow("0000000000000000FFFF00000100007F:D433",
                                          "B80D0120000000000000000005000000:0035", "08", 15);
  process.udp = FakeProcessTree::inetRow("00000000:14E9", "00000000:0000", "07", 16);
  process.udp6 = FakeProcessTree::inetRow("00000000000000000000000001000000:0035",
                                          "00000000000000000000000000000000:0000", "07", 17);
  // The state is the column before the inode. Row 21 has 03, connected, and is expected as true;
  // row 22 has 01, unconnected, with the listening flag set, and is expected as false.
  process.unixTable =
      "0000000026ac9b97: 00000003 00000000 00000000 0001 03  21 /run/a\n"
      "000000004a4ba3ad: 00000002 00000000 00010000 0001 01  22 @listening\n";
  tree.add(process);

  auto tables = ProcessInspection(tree.roots()).socketTables(500);
  // Three TCP rows, two TCP over IPv6, one UDP and one UDP over IPv6; the malformed row adds none.
  ASSERT_EQ(tables.inet.size(), 7u);
  const auto& listening = tables.inet.at(11);
  EXPECT_TRUE(listening.isTCP);
  EXPECT_FALSE(listening.isIPv6);
  EXPECT_EQ(listening.localPort, 3000);
  // States are given in the classic numbering: Linux's 0A (10, listening) becomes 1.
  EXPECT_EQ(listening.state, 1);
  const auto& established = tables.inet.at(12);
  // All addresses share one 16-byte field, and an IPv4 address sits in its last four bytes.
  EXPECT_EQ((std::array<std::uint8_t, 4>{established.localAddress[12], established.localAddress[13],
                                         established.localAddress[14], established.localAddress[15]}),
            (std::array<std::uint8_t, 4>{127, 0, 0, 1}));
  EXPECT_EQ((std::array<std::uint8_t, 4>{established.remoteAddress[12], established.remoteAddress[13],
                                         established.remoteAddress[14], established.remoteAddress[15]}),
            (std::array<std::uint8_t, 4>{192, 0, 0, 10}));
  EXPECT_EQ(established.remotePort, 443);
  EXPECT_EQ(established.state, 4);
  EXPECT_EQ(tables.inet.at(13).state, 10);  // TIME_WAIT
  EXPECT_TRUE(tables.inet.at(14).isIPv6);
  EXPECT_EQ(tables.inet.at(14).state, 1);
  const auto& mapped = tables.inet.at(15);
  EXPECT_EQ(mapped.localAddress[10], 0xFF);
  EXPECT_EQ(mapped.localAddress[15], 1);
  EXPECT_EQ(mapped.remoteAddress[0], 0x20);  // 2001:db8::5
  EXPECT_EQ(mapped.remoteAddress[1], 0x01);
  EXPECT_EQ(mapped.remoteAddress[15], 0x05);
  EXPECT_EQ(mapped.state, 5);  // CLOSE_WAIT
  EXPECT_FALSE(tables.inet.at(16).isTCP);
  // UDP has no TCP state. The 07 in its row must not be translated as if it were one, which would
  // give 0, closed.
  EXPECT_EQ(tables.inet.at(16).state, -1);
  EXPECT_EQ(tables.inet.at(17).localAddress[15], 1);  // ::1
  EXPECT_EQ(tables.unixSockets, (std::unordered_map<std::uint64_t, bool>{{21, true}, {22, false}}));
}

// A fixture lists in no set order and its access comes from fdinfo: a
// table of several batches still reads whole and in number order.
TEST(ProcessInspection, ManyDescriptorsOutsideProcReadWholeAndInOrder) {
  FakeProcessTree tree;
  auto process = inspectedFixtureProcess(410, "node");
  std::vector<FakeDescriptor> descriptors;
  // Counts down, so the list is built from the highest number to the lowest, and only even numbers
  // are used, which leaves a gap after each.
  for (int fd = 1'299; fd >= 0; --fd)
    descriptors.push_back({fd * 2, "/srv/file" + std::to_string(fd), fd % 2 == 0 ? 0100000u : 0100002u});
  process.descriptors = descriptors;
  tree.add(process);
  auto read = ProcessInspection(tree.roots()).descriptors(410);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), descriptors.size());
  // Position, number, path and access are tied together: entry 3 must be descriptor 6,
  // "/srv/file3", open for both. A batch lost, doubled or out of place breaks the tie.
  for (std::size_t i = 0; i < read->size(); ++i) {
    const auto& one = (*read)[i];
    ASSERT_EQ(one.fd, static_cast<int>(i) * 2);
    EXPECT_EQ(one.target, "/srv/file" + std::to_string(i));
    EXPECT_EQ(one.accessMode, i % 2 == 0 ? O_RDONLY : O_RDWR) << one.fd;
  }
}

// The kernel's binary description of a socket must read exactly as the
// same socket's text row does, byte order and state numbering included.
TEST(ProcessInspection, SocketDiagnosticsReadAsTheTextRowsDo) {
  SocketTables text;
  // These rows are the expected result. Their ports match the messages below: 0BB8 is 3000, 1388
  // is 5000 and D433 is 54323.
  parseInetSocketTable(FakeProcessTree::inetRow("0100007F:0BB8", "00000000:0000", "0A", 11), true, false, text);
  parseInetSocketTable(FakeProcessTree::inetRow("00000000000000000000000001000000:1388",
                                                "B80D0120000000000000000005000000:01BB", "01", 12),
                       true, true, text);
  parseInetSocketTable(FakeProcessTree::inetRow("0000000000000000FFFF00000100007F:D433",
                                                "00000000000000000000000000000000:0000", "07", 14),
                       false, true, text);

  std::vector<std::byte> tcp;
  const auto listening = diagSocket(AF_INET, "127.0.0.1", 3000, "0.0.0.0", 0, 10, 11);
  const auto established = diagSocket(AF_INET6, "::1", 5000, "2001:db8::5", 443, 1, 12);
  // A connection in TIME_WAIT belongs to no process any more and has inode 0, so it can't be keyed
  // and is left out even when every socket is asked for.
  const auto timeWait = diagSocket(AF_INET, "127.0.0.1", 3001, "127.0.0.1", 4000, 6, 0);
  const auto unwanted = diagSocket(AF_INET, "127.0.0.1", 3002, "0.0.0.0", 0, 10, 13);
  for (const auto* message : {&listening, &established, &timeWait, &unwanted})
    appendDiagMessage(tcp, SOCK_DIAG_BY_FAMILY, message, sizeof *message);
  std::vector<std::byte> udp;
  const auto datagramSocket = diagSocket(AF_INET6, "::ffff:127.0.0.1", 54323, "::", 0, 7, 14);
  appendDiagMessage(udp, SOCK_DIAG_BY_FAMILY, &datagramSocket, sizeof datagramSocket);
  appendDiagStatus(udp, NLMSG_DONE, 0);

  const std::unordered_set<std::uint64_t> wanted{11, 12, 14};
  SocketTables read;
  // The result has three outcomes: an error, false when the datagram held no end message and more
  // must be read, and true once NLMSG_DONE was seen. The TCP datagram has no end on purpose.
  EXPECT_EQ(parseInetDiagReply(tcp, true, &wanted, read), false) << "no end yet";
  EXPECT_EQ(parseInetDiagReply(udp, false, &wanted, read), true);
  // Equal as whole tables: the socket with inode 13, which is not wanted, must be absent as well.
  EXPECT_EQ(read.inet, text.inet);

  SocketTables everything;
  // A null set asks for every socket, so inode 13 now comes in beside 11 and 12.
  EXPECT_EQ(parseInetDiagReply(tcp, true, nullptr, everything), false);
  EXPECT_EQ(everything.inet.size(), 3u) << "every socket but the one without an inode";
}

TEST(ProcessInspection, SocketDiagnosticsFailuresAreErrors) {
  const auto socket = diagSocket(AF_INET, "127.0.0.1", 3000, "0.0.0.0", 0, 10, 11);
  std::vector<std::byte> interrupted;
  // The socket itself is whole; only the flag says that the kernel's tables changed during the
  // dump, so the listing may be inconsistent and can't be used.
  appendDiagMessage(interrupted, SOCK_DIAG_BY_FAMILY, &socket, sizeof socket, NLM_F_MULTI | NLM_F_DUMP_INTR);
  std::vector<std::byte> refused;
  appendDiagStatus(refused, NLMSG_ERROR, -EPERM);
  std::vector<std::byte> failedAtTheEnd;
  // A dump can fail as late as its end message, so NLMSG_DONE alone does not mean success; its
  // status must be looked at too.
  appendDiagStatus(failedAtTheEnd, NLMSG_DONE, -ENOBUFS);
  std::vector<std::byte> shortSocket;
  // The header is honest about its length, but the payload is 8 bytes too small for an
  // inet_diag_msg. Reading it as one would run past the message.
  appendDiagMessage(shortSocket, SOCK_DIAG_BY_FAMILY, &socket, sizeof socket - 8);
  std::vector<std::byte> unknownType;
  appendDiagMessage(unknownType, SOCK_DESTROY, &socket, sizeof socket);
  std::vector<std::byte> cutShort;
  appendDiagMessage(cutShort, SOCK_DIAG_BY_FAMILY, &socket, sizeof socket);
  // The opposite case: the header still claims the full length while the datagram ends 4 bytes
  // earlier.
  cutShort.resize(cutShort.size() - 4);
  std::vector<std::byte> trailingBytes;
  appendDiagStatus(trailingBytes, NLMSG_NOOP, 0);
  // Six bytes are left after a complete message, too few for another 16-byte header.
  trailingBytes.resize(trailingBytes.size() + 6);
  std::vector<std::byte> oddStatus;
  // The kernel sends errors as negative numbers. A positive 5 is no errno, so the reply counts as
  // broken instead of being reported as error 5.
  appendDiagStatus(oddStatus, NLMSG_ERROR, 5);
  struct Case {
    const char* name;
    const std::vector<std::byte>& datagram;
    int error;
  } cases[] = {{"interrupted dump", interrupted, EINTR},        {"kernel error", refused, EPERM},
               {"failed end", failedAtTheEnd, ENOBUFS},         {"short socket", shortSocket, EPROTO},
               {"unknown type", unknownType, EPROTO},           {"length past the end", cutShort, EPROTO},
               {"bytes after the last", trailingBytes, EPROTO}, {"no errno", oddStatus, EPROTO}};
  for (const auto& one : cases) {
    SocketTables tables;
    auto done = parseInetDiagReply(one.datagram, true, nullptr, tables);
    ASSERT_FALSE(done) << one.name;
    EXPECT_EQ(done.error(), one.error) << one.name;
  }
}

TEST(ProcessInspection, LinuxTCPStatesTranslateToTheClassicNumbers) {
  // Linux 1..12 against the classic 0..10.
  const int expected[] = {-1, 4, 2, 3, 6, 9, 10, 0, 5, 8, 1, 7, 3, -1};
  for (int state = 0; state <= 13; ++state) EXPECT_EQ(classicTCPState(state), expected[state]) << state;
  EXPECT_EQ(classicTCPState(-1), -1);
}

TEST(ProcessInspection, ArgumentsEndAtTheFirstThatIsNotUTF8) {
  // The length is passed because a plain literal would end at its first NUL. The 10 bytes are
  // "node", "a b" and an empty argument, each with its NUL; the empty one must be kept.
  EXPECT_EQ(parseArguments(std::string("node\0a b\0\0", 10)), (std::vector<std::string>{"node", "a b", ""}));
  // The readable "later" is dropped too: the list stops at the bad argument, because skipping it
  // would move the following ones to wrong positions.
  EXPECT_EQ(parseArguments(std::string("node\0\xff\xfe\0later\0", 15)), std::vector<std::string>{"node"});
  EXPECT_TRUE(parseArguments("").empty());
  // A process that rewrote its title into one text without separators.
  EXPECT_EQ(parseArguments("postgres: writer"), std::vector<std::string>{"postgres: writer"});
}

TEST(ProcessInspection, UsageThreadsAndGroupMembers) {
  FakeProcessTree tree;
  auto leader = inspectedFixtureProcess(600, "npm");
  // 150 user and 50 system ticks make 200, which is 2 seconds at 100 ticks a second. Private
  // memory and swap add up likewise: 2048 + 1024 kB is 3 MiB.
  leader.userTicks = 150;
  leader.systemTicks = 50;
  leader.rssAnonKB = 2048;
  leader.swapKB = 1024;
  leader.threads = 7;
  tree.add(leader);
  auto member = inspectedFixtureProcess(601, "node");
  member.processGroup = 600;
  tree.add(member);
  tree.add(inspectedFixtureProcess(602, "zsh"));

  ProcessInspection inspection(tree.roots());
  auto usage = inspection.usage(600);
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->footprintBytes, 3u * 1024 * 1024);
  EXPECT_EQ(usage->cpuTime, core::Duration(std::chrono::nanoseconds(200LL * 1'000'000'000 / ::sysconf(_SC_CLK_TCK))));
  EXPECT_EQ(inspection.threadCount(600), 7);
  // The leader belongs to its own group, so both 600 and 601 are found, in no set order; 602 is in
  // another group.
  auto members = inspection.pids(600);
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, (std::vector<pid_t>{600, 601}));
  // Zero and negative numbers name no group, and must not be taken as "all processes".
  EXPECT_TRUE(inspection.pids(0).empty());
  EXPECT_TRUE(inspection.pids(-600).empty());
}

TEST(ProcessInDepthLive, ThisProcessArgumentsFolderFilesAndListeningSocket) {
  ProcessInspection inspection;
  const pid_t self = ::getpid();
  auto arguments = inspection.arguments(self);
  ASSERT_FALSE(arguments.empty());
  // Relies on the test program's file name ending in "PlatformTests"; under another name this
  // check fails.
  EXPECT_TRUE(arguments.front().ends_with("PlatformTests")) << arguments.front();
  EXPECT_EQ(inspection.workingDirectory(self), std::filesystem::current_path().string());
  EXPECT_EQ(inspection.executablePath(self), std::filesystem::read_symlink("/proc/self/exe").string());

  testing::TestFolder folder;
  const auto written = folder.write("written.txt", "x");
  core::UniqueFd file(::open(written.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(file);
  core::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  // The port is left at 0, so the kernel picks a free one. getsockname then writes it back into
  // `address`, where the last comparison takes it from.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);

  // Read after the file and the listener are open, so both must be in the list.
  auto descriptors = inspection.descriptors(self);
  ASSERT_TRUE(descriptors);
  bool sawFile = false;
  std::uint64_t inode = 0;
  for (const auto& descriptor : *descriptors) {
    if (descriptor.fd == file.get()) {
      sawFile = descriptor.kind == InspectedDescriptor::Kind::file && descriptor.target == written.string() &&
                descriptor.accessMode == O_WRONLY;
    }
    if (descriptor.fd == listener.get()) inode = descriptor.socketInode;
  }
  EXPECT_TRUE(sawFile);
  // An inode of 0 means the listener was not found among the descriptors, or not as a socket.
  ASSERT_NE(inode, 0u);
  auto tables = inspection.socketTables(self);
  ASSERT_TRUE(tables.inet.contains(inode));
  EXPECT_EQ(tables.inet.at(inode).state, 1);
  EXPECT_EQ(tables.inet.at(inode).localPort, ntohs(address.sin_port));
  // An error counts as 0 threads and so fails the check, since a running process has at least one.
  EXPECT_GE(inspection.threadCount(self).value_or(0), 1);
  EXPECT_TRUE(inspection.usage(self));
}

// On /proc the access comes from the links' permission bits, not from
// fdinfo: it must say what the kernel's own flags say, also for a number
// closed and opened again another way since the last read.
TEST(ProcessInDepthLive, AccessModesAgreeWithTheKernelsFlags) {
  ProcessInspection inspection;
  testing::TestFolder folder;
  const auto path = folder.write("modes.txt", "x");
  struct Case {
    int flags;
    int expected;
  };
  // An O_PATH descriptor can neither read nor write, but the access bits in its flags are 0, which
  // is O_RDONLY, and that is the answer expected.
  const Case cases[] = {{O_RDONLY, O_RDONLY}, {O_WRONLY, O_WRONLY}, {O_RDWR, O_RDWR}, {O_PATH, O_RDONLY}};
  std::vector<core::UniqueFd> held;
  for (const auto& one : cases) held.emplace_back(::open(path.c_str(), one.flags | O_CLOEXEC));
  // Reads the whole list afresh on each call. -2 (no list) and -3 (number not in it) differ from
  // every access mode and from the -1 of a socket, so a failure says which step went wrong.
  auto accessOf = [&](int fd) {
    auto descriptors = inspection.descriptors(::getpid());
    if (!descriptors) return -2;
    for (const auto& descriptor : *descriptors)
      if (descriptor.fd == fd) return descriptor.accessMode;
    return -3;
  };
  for (std::size_t i = 0; i < held.size(); ++i) {
    ASSERT_TRUE(held[i]);
    EXPECT_EQ(accessOf(held[i].get()), cases[i].expected) << "case " << i;
  }
  const int number = held[0].get();
  held[0].reset();
  // dup3 puts the file opened for both on exactly the number that was open for reading only, so an
  // answer remembered from the first round would show. `held` no longer owns that number, hence
  // the plain close at the end.
  ASSERT_EQ(::dup3(held[2].get(), number, O_CLOEXEC), number);
  EXPECT_EQ(accessOf(number), O_RDWR) << "the number now names a file opened for both";
  ::close(number);
}

// The sockets the diagnostics read are the ones the text tables list, field
// for field: listening, connected and accepted TCP, bound and connected UDP,
// over IPv4 and IPv6.
TEST(ProcessInDepthLive, SocketDiagnosticsAgreeWithTheTextTables) {
  // A probe only: the temporary closes its socket again at once.
  if (!core::UniqueFd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)))
    GTEST_SKIP() << "no socket diagnostics here";
  std::vector<core::UniqueFd> held;
  // Makes a socket bound to the loopback address on a port the kernel picks. `held` owns it and
  // keeps it open to the end of the test; callers get the bare number, or -1 when the socket or
  // its address could not be had.
  auto bound = [&](int family, int type) -> int {
    core::UniqueFd socket(::socket(family, type | SOCK_CLOEXEC, 0));
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
      v4->sin_family = AF_INET;
      v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof *v4;
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
      v6->sin6_family = AF_INET6;
      v6->sin6_addr = in6addr_loopback;
      length = sizeof *v6;
    }
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length) != 0) return -1;
    held.push_back(std::move(socket));
    return held.back().get();
  };
  // Asks the target for its address, since its port was picked by the kernel.
  auto connectTo = [](int from, int to) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    return ::getsockname(to, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           ::connect(from, reinterpret_cast<sockaddr*>(&address), length) == 0;
  };
  const int listener = bound(AF_INET, SOCK_STREAM);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  const int client = bound(AF_INET, SOCK_STREAM);
  ASSERT_TRUE(client >= 0 && connectTo(client, listener));
  // The connection is already complete in the listener's queue when connect returns, so accept has
  // one to take. It adds a third TCP socket, with an inode of its own.
  held.emplace_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(held.back());
  const int udp = bound(AF_INET, SOCK_DGRAM);
  ASSERT_GE(udp, 0);
  // IPv6 where this machine has its loopback address.
  if (const int listener6 = bound(AF_INET6, SOCK_STREAM); listener6 >= 0) {
    ASSERT_EQ(::listen(listener6, 1), 0);
    const int udp6 = bound(AF_INET6, SOCK_DGRAM);
    // Connecting a UDP socket sends nothing and only records the peer, so the address of a TCP
    // listener serves as well as another.
    ASSERT_TRUE(udp6 >= 0 && connectTo(udp6, listener6));
  }
  std::unordered_set<std::uint64_t> inodes;
  for (const auto& socket : held) inodes.insert(socketInodeOf(socket.get()));
  // Distinct inodes for all, which also rules out two failed fstat calls that would both give 0.
  ASSERT_EQ(inodes.size(), held.size());

  SocketTables diagnosed;
  // Nothing is sent, accepted or closed between the two readings, so the test's own sockets stay
  // in the same states and can be compared field by field.
  ASSERT_TRUE(readInetSocketDiagnostics(&inodes, diagnosed));
  const SocketTables text = thisProcessTextTables();
  EXPECT_EQ(diagnosed.inet.size(), inodes.size()) << "the wanted sockets only";
  for (auto inode : inodes) {
    ASSERT_TRUE(text.inet.contains(inode)) << inode;
    ASSERT_TRUE(diagnosed.inet.contains(inode)) << inode;
    EXPECT_EQ(diagnosed.inet.at(inode), text.inet.at(inode)) << inode;
  }

  // Through the inspection: the Unix table is read only for a socket that
  // is neither TCP nor UDP.
  ProcessInspection inspection;
  auto tables = inspection.socketTables(::getpid(), &inodes);
  EXPECT_EQ(tables.inet, diagnosed.inet);
  // Every wanted inode was found as TCP or UDP, so there was no reason to read the Unix table.
  EXPECT_TRUE(tables.unixSockets.empty());
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  held.emplace_back(pair[0]);
  held.emplace_back(pair[1]);
  // One end of the pair is enough: this inode is in no TCP or UDP table, which makes the Unix
  // table needed.
  inodes.insert(socketInodeOf(pair[0]));
  tables = inspection.socketTables(::getpid(), &inodes);
  EXPECT_TRUE(tables.unixSockets.contains(socketInodeOf(pair[0])));
  EXPECT_EQ(tables.inet, diagnosed.inet);
}

// A process holding thousands of descriptors is read in batches, a few at
// once: the list must still be whole, in number order, with each file's
// path and access, past a run of numbers with no descriptor too.
TEST(ProcessInDepthLive, ThousandsOfDescriptorsReadWholeAndInOrder) {
  constexpr int count = 5'000;
  constexpr int farNumber = 9'000;  // batches of nothing lie between
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit before = limit;
  // The limit is one more than the highest number allowed, so number 9000 needs a limit of 9001.
  // The soft limit can be raised that far only if the hard one permits; otherwise the test is
  // skipped.
  if (limit.rlim_cur <= farNumber) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= farNumber) GTEST_SKIP() << "too few descriptors allowed";
    limit.rlim_cur = farNumber + 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  testing::TestFolder folder;
  const std::filesystem::path paths[] = {folder.write("read.txt", "r"), folder.write("write.txt", "w"),
                                         folder.write("both.txt", "b")};
  static constexpr int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
  // Filled as the files are opened, since the kernel picks the numbers; the value indexes both
  // `paths` and `modes`.
  std::map<int, int> expected;  // fd -> which file and mode
  {
    // In a block of its own, so that the thousands of descriptors are closed before the old limit
    // is put back.
    std::vector<core::UniqueFd> held;
    for (int i = 0; i < count; ++i) {
      held.emplace_back(::open(paths[i % 3].c_str(), modes[i % 3] | O_CLOEXEC));
      ASSERT_TRUE(held.back());
      expected[held.back().get()] = i % 3;
    }
    // A copy of the second descriptor, write.txt open for writing, which is why index 1 is
    // expected for it. `held` takes over the new number and closes it.
    ASSERT_EQ(::dup3(held[1].get(), farNumber, O_CLOEXEC), farNumber);
    held.emplace_back(farNumber);
    expected[farNumber] = 1;
    auto descriptors = ProcessInspection().descriptors(::getpid());
    ASSERT_TRUE(descriptors);
    // is_sorted fails when the comparison holds for a later element against the one before it.
    // With <= it holds for equal numbers too, so a descriptor listed twice fails as well.
    EXPECT_TRUE(std::is_sorted(descriptors->begin(), descriptors->end(), [](const auto& a, const auto& b) {
      return a.fd <= b.fd;
    })) << "strictly ascending";
    std::size_t found = 0;
    for (const auto& descriptor : *descriptors) {
      auto which = expected.find(descriptor.fd);
      // The process has descriptors besides the test's, such as its standard streams; they are
      // passed over.
      if (which == expected.end()) continue;
      ++found;
      EXPECT_EQ(descriptor.target, paths[which->second].string()) << descriptor.fd;
      EXPECT_EQ(descriptor.accessMode, modes[which->second]) << descriptor.fd;
    }
    // The loop above checks only what was listed; this count of 5001 catches what was left out.
    EXPECT_EQ(found, expected.size());
    EXPECT_EQ(descriptors->back().fd, farNumber);
  }
  ::setrlimit(RLIMIT_NOFILE, &before);
}

TEST(ProcessInDepthLive, AnotherUsersDescriptorsAreRefusedNotGuessed) {
  // As root every process is readable: a child that gives up root reads its
  // root-owned parent as another user would.
  if (::geteuid() != 0) {
    ProcessInspection inspection;
    auto init = inspection.identity(1);
    // In a container process 1 may belong to the same user, and then reading it proves nothing.
    if (!init || init->uid == ::geteuid()) GTEST_SKIP() << "no process of another user to read";
    auto descriptors = inspection.descriptors(1);
    ASSERT_FALSE(descriptors);
    EXPECT_TRUE(descriptors.error() == EACCES || descriptors.error() == EPERM);
    EXPECT_FALSE(inspection.executablePath(1));
    return;
  }
  const pid_t parent = ::getpid();
  // The child reports through its exit code, as a failed expectation in it would not reach the
  // parent's results. Each bit names a check: 1 for the descriptors, 2 for the links, 4 for the
  // identity, so 3 means the first two failed.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first: once the user is no longer root, setgid would be refused. Exit code 10
    // lies above 7, the highest sum of the bits below, so it can't be mistaken for them.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    ProcessInspection inspection;
    auto descriptors = inspection.descriptors(parent);
    int code = 0;
    if (descriptors || (descriptors.error() != EACCES && descriptors.error() != EPERM)) code |= 1;
    if (inspection.executablePath(parent) || inspection.workingDirectory(parent)) code |= 2;
    // The identity must still be there, since stat and status are readable by every user; without
    // this, an inspection that failed at everything would pass.
    if (!inspection.identity(parent)) code |= 4;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace process_in_depth_tests
}  // namespace ombrelith::platform

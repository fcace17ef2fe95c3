/*
 * Checks the plain records that describe a process: the text made for endpoints and command lines,
 * the choosing and sorting of sockets, the grouping of sockets into connections, and the JSON
 * form. The cases build records by hand and compare results exactly, so order matters wherever a
 * list is expected. No process is read, and no state passes from one case to the next.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/JsonCoding.h"
#include "Projects/ProcessRecords.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::projects {
namespace process_records_tests {

// Fills in a fixed local end, so that the cases differ in peer, state and descriptor. The third
// field, the IPv6 flag, stays false even for peers such as ::1, so what is expected of those peers
// rests on their address text.
SocketEntry recordsSocket(std::int32_t fd, SocketTransport transport, std::optional<std::string> remote,
                          std::uint16_t remotePort, std::optional<TCPState> state, std::uint16_t localPort = 50000) {
  return {fd, transport, false, "192.0.2.1", localPort, std::move(remote), remotePort, state};
}

TEST(ProcessRecords, EndpointTexts) {
  // Port 0 means that no port is known and is left out. An address that contains colons gets
  // brackets, since its own colons would otherwise run into the port's.
  EXPECT_EQ(endpointText("192.0.2.10", 0), "192.0.2.10");
  EXPECT_EQ(endpointText("192.0.2.10", 443), "192.0.2.10:443");
  EXPECT_EQ(endpointText("2001:db8::1", 443), "[2001:db8::1]:443");
  // A socket bound to no particular address has no local text and shows "*", while a missing peer
  // gives no endpoint at all.
  SocketEntry unbound{3, SocketTransport::tcp, false, std::nullopt, 4322, std::nullopt, 0, TCPState::listen};
  EXPECT_EQ(unbound.localEndpoint(), "*:4322");
  EXPECT_FALSE(unbound.remoteEndpoint());
}

TEST(ProcessRecords, CommandLinesReadBackAsTheSameWordsInAShell) {
  // Each row pairs an argument list with the line expected for it. Words made of plain characters,
  // including = : , @ and %, stay bare; others go in single quotes. A quote inside a word closes
  // the quoting, adds an escaped quote and opens it again, so it's becomes 'it'\''s'. An empty
  // word must appear as '', or it would vanish when the line is read back.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"node", "a b", "it's", ""}, "node 'a b' 'it'\\''s' ''"},
      {{"/usr/bin/env", "PATH=/bin:/usr/bin", "--flag=a,b", "user@host", "50%"},
       "/usr/bin/env PATH=/bin:/usr/bin --flag=a,b user@host 50%"},
      // Text another process put in its arguments never runs when copied.
      {{"sh", "-c", "true; rm -rf ~"}, "sh -c 'true; rm -rf ~'"},
      {{"x", "a|b", "$(id)", "`id`", "*", "a\nb", "a&b", "<in", "$HOME"},
       "x 'a|b' '$(id)' '`id`' '*' 'a\nb' 'a&b' '<in' '$HOME'"},
      {{}, ""},
  };
  for (const auto& [arguments, line] : cases) EXPECT_EQ(ProcessDetails::commandLine(arguments), line);
}

TEST(ProcessRecords, ListeningAndRemoteSockets) {
  ProcessDetails details;
  details.sockets = {
      {1, SocketTransport::tcp, false, std::nullopt, 4322, std::nullopt, 0, TCPState::listen},
      {2, SocketTransport::udp, false, std::nullopt, 53, std::nullopt, 0, std::nullopt},
      {3, SocketTransport::tcp, true, std::nullopt, 4322, std::nullopt, 0, TCPState::listen},
      {4, SocketTransport::tcp, false, std::nullopt, 80, std::nullopt, 0, TCPState::listen},
      recordsSocket(5, SocketTransport::tcp, "192.0.2.9", 443, TCPState::established),
      recordsSocket(6, SocketTransport::udp, "192.0.2.9", 0, std::nullopt),
  };
  std::vector<std::int32_t> listening;
  for (const auto& socket : details.listeningSockets()) listening.push_back(socket.fd);
  // Sorted by port, not by descriptor: 80 comes first, then the two on 4322. The UDP socket on
  // port 53 has no listen state and is left out.
  EXPECT_EQ(listening, (std::vector<std::int32_t>{4, 1, 3}));
  // A peer needs a port to count, so descriptor 6 with remote port 0 is dropped, as are the
  // sockets without a peer.
  ASSERT_EQ(details.remoteSockets().size(), 1u);
  EXPECT_EQ(details.remoteSockets().front().fd, 5);
}

TEST(ProcessRecords, ConnectionsGroupByPeerAndOrderByActivity) {
  const std::vector<std::pair<std::int32_t, SocketEntry>> sockets{
      {20, recordsSocket(1, SocketTransport::tcp, "192.0.2.10", 443, TCPState::timeWait)},
      {10, recordsSocket(2, SocketTransport::tcp, "192.0.2.10", 443, TCPState::established)},
      {10, recordsSocket(3, SocketTransport::tcp, "192.0.2.10", 443, TCPState::finWait1)},
      {10, recordsSocket(4, SocketTransport::tcp, "127.0.0.1", 5432, TCPState::established)},
      {10, recordsSocket(5, SocketTransport::tcp, "::1", 5432, TCPState::established)},
      {10, recordsSocket(6, SocketTransport::udp, "198.51.100.1", 53, std::nullopt)},
      {10, recordsSocket(7, SocketTransport::tcp, "198.51.100.1", 53, TCPState::synSent)},
      {10, recordsSocket(8, SocketTransport::tcp, "::ffff:127.0.0.1", 80, TCPState::established)},
      {10, recordsSocket(9, SocketTransport::tcp, "192.0.2.99", 0, TCPState::established)},
      {10, recordsSocket(10, SocketTransport::tcp, std::nullopt, 0, TCPState::listen)},
  };
  auto connections = Connection::group(sockets);
  std::vector<std::string> ids;
  for (const auto& connection : connections) ids.push_back(connection.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"tcp 192.0.2.10:443", "udp 198.51.100.1:53", "tcp 198.51.100.1:53",
                                           "tcp 127.0.0.1:5432", "tcp [::1]:5432", "tcp [::ffff:127.0.0.1]:80"}));
  EXPECT_EQ(connections[0].socketCount, 3);
  // Pids are sorted and listed once each: 10 holds two of the three sockets and 20 holds one.
  EXPECT_EQ(connections[0].pids, (std::vector<std::int32_t>{10, 20}));
  // The group takes the state of its most active socket, here established over finWait1 and
  // timeWait, whichever came first in the input.
  EXPECT_EQ(connections[0].state, TCPState::established);
  EXPECT_FALSE(connections[1].state);
  EXPECT_TRUE(connections.back().isLoopback());
}

TEST(ProcessRecords, KernelStatesAndLevels) {
  // These codes run from 0 to 10, one for each of the 11 cases, and differ from the /proc/net
  // numbers, where 0A (10) means listening. Values outside the range give no state rather than a
  // default.
  EXPECT_EQ(tcpState(10), TCPState::timeWait);
  EXPECT_EQ(tcpState(0), TCPState::closed);
  EXPECT_FALSE(tcpState(11));
  EXPECT_FALSE(tcpState(-1));
  EXPECT_EQ(core::allCases<TCPState>().size(), 11u);
  EXPECT_GT(activityLevel(TCPState::established), activityLevel(TCPState::synSent));
  // Distinct states may share a title, so a title can't be turned back into a state.
  EXPECT_EQ(title(TCPState::lastAck), title(TCPState::finWait2));
  EXPECT_EQ(title(TCPState::listen), "Listening");
  EXPECT_EQ(title(OpenFileAccess::readWrite), "Read/Write");
  EXPECT_EQ(title(SocketTransport::udp), "UDP");
}

TEST(ProcessRecords, JSONRoundTripsAndLeavesAbsentOptionalsOut) {
  ProcessDetails details;
  details.pid = 42;
  details.name = "node";
  details.arguments = {"node", "server.js"};
  // The half second makes the round trip fail if dates were cut to whole seconds.
  details.startedAt = core::dateFromReference(700000000.5);
  details.sampledAt = core::dateFromReference(700000100);
  details.parentChain = {{1, "systemd"}};
  details.cpuTime = core::Duration(1'500'000'000);
  details.openFiles = {{3, "/tmp/x", OpenFileAccess::write}};
  details.sockets = {recordsSocket(4, SocketTransport::tcp, "192.0.2.10", 443, TCPState::closeWait)};
  details.isReadable = true;
  auto text = core::json::encodeText(details);
  // executablePath was never set, and an absent optional must leave out its key altogether. States
  // are written as case names, not numbers, so renaming a case changes the stored form.
  EXPECT_EQ(text.find("executablePath"), std::string::npos);
  EXPECT_NE(text.find("\"closeWait\""), std::string::npos);
  EXPECT_EQ(core::json::decodeText<ProcessDetails>(text), details);

  // A connection without a state, as for UDP, has to come back without one.
  Connection connection{SocketTransport::udp, "2001:db8::5", 53, std::nullopt, 2, {3, 9}};
  EXPECT_EQ(core::json::decodeText<Connection>(core::json::encodeText(connection)), connection);

  testing::expectEveryFieldCounts(details);
  testing::expectEveryFieldCounts(connection);
  testing::expectEveryFieldCounts(details.sockets.front());
}

}  // namespace process_records_tests
}  // namespace ombrelith::projects

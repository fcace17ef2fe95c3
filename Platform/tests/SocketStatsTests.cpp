#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/UniqueFd.h"
#include "Platform/SocketOwners.h"
#include "Platform/SocketStats.h"
#include "Testing/Fixtures.h"

namespace ombrelith::platform {
namespace socket_stats_tests {

using Kind = SocketStatsError::Kind;

// A dump reply as the kernel lays it out: messages one after the other, each
// padded to four bytes.
class Reply {
 public:
  Reply& message(std::uint16_t type, const void* payload, std::size_t size, std::uint16_t flags = NLM_F_MULTI) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    append(&header, sizeof header);
    append(payload, size);
    bytes_.resize(NLMSG_ALIGN(bytes_.size()));
    return *this;
  }
  Reply& socket(const inet_diag_msg& message, std::optional<std::size_t> infoLength, const tcp_info& info = {},
                std::uint16_t type = SOCK_DIAG_BY_FAMILY) {
    std::vector<std::byte> payload(NLMSG_ALIGN(sizeof message));
    std::memcpy(payload.data(), &message, sizeof message);
    if (infoLength) {
      rtattr attribute{};
      attribute.rta_len = static_cast<unsigned short>(RTA_LENGTH(*infoLength));
      attribute.rta_type = INET_DIAG_INFO;
      auto at = payload.size();
      payload.resize(at + RTA_SPACE(*infoLength));
      std::memcpy(payload.data() + at, &attribute, sizeof attribute);
      std::memcpy(payload.data() + at + RTA_LENGTH(0), &info, std::min(*infoLength, sizeof info));
    }
    return this->message(type, payload.data(), payload.size());
  }
  Reply& done(int status = 0) { return message(NLMSG_DONE, &status, sizeof status); }
  Reply& error(int code) { return errorStatus(-code); }
  // The status exactly as it stands in the message, which the kernel gives
  // as a negative errno.
  Reply& errorStatus(int status) {
    nlmsgerr error{};
    error.error = status;
    return message(NLMSG_ERROR, &error, sizeof error);
  }
  std::span<const std::byte> bytes() const { return bytes_; }
  std::vector<std::byte>& raw() { return bytes_; }

 private:
  void append(const void* data, std::size_t size) {
    auto at = bytes_.size();
    bytes_.resize(at + size);
    std::memcpy(bytes_.data() + at, data, size);
  }
  std::vector<std::byte> bytes_;
};

inet_diag_msg v4(const char* local, const char* remote) {
  inet_diag_msg m{};
  m.idiag_family = AF_INET;
  m.idiag_state = 1;
  ::inet_pton(AF_INET, local, m.id.idiag_src);
  ::inet_pton(AF_INET, remote, m.id.idiag_dst);
  return m;
}

inet_diag_msg v6(const char* local, const char* remote) {
  inet_diag_msg m{};
  m.idiag_family = AF_INET6;
  m.idiag_state = 1;
  ::inet_pton(AF_INET6, local, m.id.idiag_src);
  ::inet_pton(AF_INET6, remote, m.id.idiag_dst);
  return m;
}

TEST(SocketStats, ParsesSocketsWithTheirCounts) {
  auto message = v4("192.168.1.5", "93.184.216.34");
  message.idiag_state = 8;
  message.idiag_uid = 1000;
  message.idiag_inode = 424242;
  message.id.idiag_cookie[0] = 0x89abcdef;
  message.id.idiag_cookie[1] = 0x01234567;
  tcp_info info{};
  info.tcpi_bytes_received = 5'000'000'000ULL;
  info.tcpi_bytes_acked = 1234;

  Reply reply;
  reply.socket(message, sizeof info, info).socket(v6("2001:db8::2", "2001:db8::1"), std::nullopt).done();
  std::vector<TCPSocketStats> sockets;
  auto done = parseSocketDiagReply(reply.bytes(), sockets);
  ASSERT_TRUE(done) << done.error().describe();
  EXPECT_TRUE(*done);
  ASSERT_EQ(sockets.size(), 2u);
  TCPSocketStats expected{0x0123456789abcdefULL, 424242, 1000, 8, 5'000'000'000ULL, 1234, false};
  expected.address.family = AF_INET;
  std::memcpy(expected.address.local.data(), message.id.idiag_src, 16);
  std::memcpy(expected.address.remote.data(), message.id.idiag_dst, 16);
  EXPECT_EQ(sockets[0], expected);
  // No tcp_info: the counts are unknown, not zero.
  EXPECT_EQ(sockets[1].bytesReceived, std::nullopt);
  EXPECT_EQ(sockets[1].bytesAcked, std::nullopt);
}

TEST(SocketStats, AnOlderKernelsShorterTcpInfoLeavesTheMissingCountsAbsent) {
  tcp_info info{};
  info.tcpi_bytes_acked = 77;
  info.tcpi_bytes_received = 88;
  struct Case {
    std::size_t length;
    std::optional<std::uint64_t> acked, received;
  } cases[] = {
      {offsetof(tcp_info, tcpi_bytes_acked), std::nullopt, std::nullopt},
      {offsetof(tcp_info, tcpi_bytes_received), 77, std::nullopt},
      {offsetof(tcp_info, tcpi_bytes_received) + 8, 77, 88},
      {sizeof info, 77, 88},
  };
  for (const auto& c : cases) {
    Reply reply;
    reply.socket(v4("10.0.0.1", "10.0.0.2"), c.length, info);
    std::vector<TCPSocketStats> sockets;
    auto done = parseSocketDiagReply(reply.bytes(), sockets);
    ASSERT_TRUE(done);
    EXPECT_FALSE(*done);  // no NLMSG_DONE yet: more datagrams follow
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].bytesAcked, c.acked) << c.length;
    EXPECT_EQ(sockets[0].bytesReceived, c.received) << c.length;
  }
}

TEST(SocketStats, LoopbackMeansThePeerIsThisMachine) {
  struct Case {
    inet_diag_msg message;
    bool loopback;
  } cases[] = {
      {v4("127.0.0.1", "127.0.0.1"), true},
      {v4("10.0.0.7", "127.8.9.10"), true},
      {v4("192.168.1.5", "192.168.1.5"), true},
      {v4("192.168.1.5", "93.184.216.34"), false},
      {v4("127.0.0.1", "0.0.0.0"), false},
      {v6("::1", "::1"), true},
      {v6("::ffff:127.0.0.1", "::ffff:127.0.0.1"), true},
      {v6("2001:db8::2", "2001:db8::2"), true},
      {v6("2001:db8::2", "2001:db8::1"), false},
      {v6("::ffff:10.0.0.1", "::ffff:93.184.216.34"), false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    Reply reply;
    reply.socket(cases[i].message, std::nullopt);
    std::vector<TCPSocketStats> sockets;
    ASSERT_TRUE(parseSocketDiagReply(reply.bytes(), sockets));
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].loopback, cases[i].loopback) << "case " << i;
  }
}

TEST(SocketStats, KernelErrorsAndMalformedRepliesFail) {
  struct Case {
    const char* name;
    Reply reply;
    Kind kind;
    int code;
  };
  std::vector<Case> cases;
  cases.push_back({"no TCP diagnostics module", Reply().error(ENOENT), Kind::unavailable, ENOENT});
  cases.push_back({"refused by a sandbox", Reply().error(EPERM), Kind::unavailable, EPERM});
  cases.push_back({"out of memory", Reply().error(ENOMEM), Kind::failed, ENOMEM});
  cases.push_back({"dump failed part-way", Reply().socket(v4("10.0.0.1", "10.0.0.2"), std::nullopt).done(-ENOBUFS),
                   Kind::failed, ENOBUFS});
  // A status that is no errno is a malformed reply; INT_MIN in particular
  // has no positive counterpart to report.
  for (int status : {INT_MIN, -4096, 1, INT_MAX}) {
    cases.push_back({"error status out of range", Reply().errorStatus(status), Kind::failed, EPROTO});
    cases.push_back({"end status out of range", Reply().done(status), Kind::failed, EPROTO});
  }
  cases.push_back({"largest errno", Reply().errorStatus(-4095), Kind::failed, 4095});
  {
    Reply interrupted;
    auto m = v4("10.0.0.1", "10.0.0.2");
    interrupted.message(SOCK_DIAG_BY_FAMILY, &m, sizeof m, NLM_F_MULTI | NLM_F_DUMP_INTR);
    cases.push_back({"inconsistent dump", interrupted, Kind::failed, EINTR});
  }
  {
    Reply truncated;
    truncated.socket(v4("10.0.0.1", "10.0.0.2"), std::nullopt);
    truncated.raw().resize(truncated.raw().size() - 8);
    cases.push_back({"message longer than the datagram", truncated, Kind::failed, EPROTO});
  }
  {
    Reply shortPayload;
    int tiny = 0;
    shortPayload.message(SOCK_DIAG_BY_FAMILY, &tiny, sizeof tiny);
    cases.push_back({"payload shorter than a socket", shortPayload, Kind::failed, EPROTO});
  }
  {
    Reply stray;
    int nothing = 0;
    stray.message(RTM_NEWLINK, &nothing, sizeof nothing);
    cases.push_back({"message of another kind", stray, Kind::failed, EPROTO});
  }
  {
    Reply badAttribute;
    badAttribute.socket(v4("10.0.0.1", "10.0.0.2"), 32);
    // Make the attribute claim more than the message holds.
    auto& raw = badAttribute.raw();
    auto at = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(inet_diag_msg));
    unsigned short huge = 4000;
    std::memcpy(raw.data() + at, &huge, sizeof huge);
    cases.push_back({"attribute past the message", badAttribute, Kind::failed, EPROTO});
    // Lengths too small to step over themselves must fail, not loop.
    unsigned short zero = 0;
    std::memcpy(raw.data() + at, &zero, sizeof zero);
    cases.push_back({"attribute of no length", badAttribute, Kind::failed, EPROTO});
  }
  {
    Reply zeroLength;
    zeroLength.done();
    std::uint32_t zero = 0;
    std::memcpy(zeroLength.raw().data(), &zero, sizeof zero);
    cases.push_back({"message of no length", zeroLength, Kind::failed, EPROTO});
  }
  {
    Reply trailing;
    trailing.socket(v4("10.0.0.1", "10.0.0.2"), std::nullopt);
    trailing.raw().resize(trailing.raw().size() + 8);
    cases.push_back({"bytes after the last message", trailing, Kind::failed, EPROTO});
  }

  for (auto& c : cases) {
    std::vector<TCPSocketStats> sockets;
    auto done = parseSocketDiagReply(c.reply.bytes(), sockets);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error().kind, c.kind) << c.name;
    EXPECT_EQ(done.error().code, c.code) << c.name;
  }
}

// The one-walk request for both families answers with its own message type.
TEST(SocketStats, TheBothFamiliesAnswersParseAlike) {
  Reply reply;
  reply.socket(v4("10.0.0.2", "10.0.0.1"), std::nullopt, {}, TCPDIAG_GETSOCK)
      .socket(v6("::1", "::1"), std::nullopt, {}, TCPDIAG_GETSOCK)
      .done();
  std::vector<TCPSocketStats> sockets;
  auto done = parseSocketDiagReply(reply.bytes(), sockets);
  ASSERT_TRUE(done) << done.error().describe();
  EXPECT_TRUE(*done);
  ASSERT_EQ(sockets.size(), 2u);
  EXPECT_FALSE(sockets[0].loopback);
  EXPECT_TRUE(sockets[1].loopback);
}

constexpr std::string_view snmpText =
    "Ip: Forwarding DefaultTTL\nIp: 1 64\n"
    "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails EstabResets CurrEstab InSegs "
    "OutSegs RetransSegs InErrs OutRsts InCsumErrors\n"
    "Tcp: 1 200 120000 -1 415 346 47 38 0 6477 5015 0 0 86 0\n"
    "Udp: InDatagrams NoPorts\nUdp: 10 0\n";
constexpr std::string_view sockstatText =
    "sockets: used 9\nTCP: inuse 1 orphan 0 tw 0 alloc 1 mem 532\nUDP: inuse 0 mem 0\n";
constexpr std::string_view sockstat6Text = "TCP6: inuse 0\nUDP6: inuse 0\n";

std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
  std::string out(text);
  out.replace(out.find(from), from.size(), to);
  return out;
}

// A destroy notification as the kernel sent it for a fetch over a veth pair:
// one socket, closed, with its counts at the end but neither inode nor uid.
TEST(SocketStats, ADestroyNotificationParsesAsOneEndedSocket) {
  auto datagram = core::readFile(ombrelith::testing::fixtures / "sock-diag" / "tcp-destroy-notification", 4096);
  ASSERT_TRUE(datagram);
  std::vector<TCPSocketStats> sockets;
  auto done = parseSocketDiagReply(std::as_bytes(std::span(*datagram)), sockets);
  ASSERT_TRUE(done);
  EXPECT_FALSE(*done);  // a notification is no dump: no end follows
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_NE(sockets[0].cookie, 0u);
  EXPECT_EQ(sockets[0].inode, 0u);
  EXPECT_EQ(sockets[0].uid, 0u);
  EXPECT_EQ(sockets[0].state, 7);  // closed
  EXPECT_EQ(sockets[0].bytesReceived, 5042u);
  EXPECT_EQ(sockets[0].bytesAcked, 26u);
  EXPECT_FALSE(sockets[0].loopback);
}

TEST(TCPOpens, ActiveAndPassiveOpensOfTheTCPFigures) {
  EXPECT_EQ(parseTCPOpens(snmpText), 415u + 346u);
  // Figures that open nothing move nothing: segments in and out, other protocols.
  EXPECT_EQ(parseTCPOpens(replaced(replaced(snmpText, " 6477 ", " 6478 "), "Udp: 10 0", "Udp: 11 0")), 761u);
  EXPECT_EQ(parseTCPOpens(replaced(snmpText, " 346 ", " 347 ")), 762u);
  // Unknown without the TCP lines, with a figure missing or one that is no number.
  EXPECT_FALSE(parseTCPOpens("Ip: Forwarding\nIp: 1\n"));
  EXPECT_FALSE(parseTCPOpens("Tcp: RtoAlgorithm\n"));
  EXPECT_FALSE(parseTCPOpens(replaced(snmpText, " 415 346 ", " 415 ")));
  EXPECT_FALSE(parseTCPOpens(replaced(snmpText, " 415 ", " x15 ")));
}

TEST(TCPOpens, TheSocketsInUseOfSockstat) {
  EXPECT_EQ(parseTCPInUse(sockstatText), 1u);
  EXPECT_EQ(parseTCPInUse("TCP: inuse 4321\n"), 4321u);
  EXPECT_FALSE(parseTCPInUse("sockets: used 9\nUDP: inuse 0 mem 0\n"));
  EXPECT_FALSE(parseTCPInUse("TCP: inuse x1 orphan 0\n"));
  EXPECT_EQ(parseTCPInUse("TCP6: inuse 7\nUDP6: inuse 0\n", "TCP6:"), 7u);
}

TEST(TCPOpens, ThisMachineReadsThem) {
  if (!std::filesystem::exists("/proc/net/snmp")) GTEST_SKIP() << "no /proc/net/snmp here";
  EXPECT_TRUE(readTCPOpens());
  EXPECT_TRUE(readTCPInUse());
}

// Another user's socket in a dump, and a socket not followed in the destroy
// notifications, are passed over on their fixed header alone: an attribute
// that would fail the reply, were it read, goes unnoticed in theirs.
TEST(SocketStats, OthersSocketsAreReadNoFurtherThanTheirHeader) {
  auto mine = v4("10.0.0.1", "10.0.0.2");
  mine.idiag_uid = 1000;
  mine.id.idiag_cookie[0] = 5;
  auto theirs = v4("10.0.0.1", "10.0.0.3");
  theirs.idiag_uid = 1001;
  theirs.id.idiag_cookie[0] = 6;
  // An attribute claiming more than its message holds.
  auto withBrokenAttribute = [](const inet_diag_msg& message) {
    std::vector<std::byte> payload(NLMSG_ALIGN(sizeof message) + sizeof(rtattr));
    std::memcpy(payload.data(), &message, sizeof message);
    rtattr attribute{};
    attribute.rta_len = 200;
    attribute.rta_type = INET_DIAG_INFO;
    std::memcpy(payload.data() + NLMSG_ALIGN(sizeof message), &attribute, sizeof attribute);
    return payload;
  };
  const auto broken = withBrokenAttribute(theirs);
  tcp_info info{};
  info.tcpi_bytes_acked = 10;
  info.tcpi_bytes_received = 20;
  Reply reply;
  reply.message(SOCK_DIAG_BY_FAMILY, broken.data(), broken.size()).socket(mine, sizeof info, info).done();

  SocketDiagKeep byUser;
  byUser.user = 1000;
  std::vector<TCPSocketStats> sockets;
  auto done = parseSocketDiagReply(reply.bytes(), sockets, byUser);
  ASSERT_TRUE(done) << done.error().describe();
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].cookie, 5u);
  EXPECT_EQ(sockets[0].bytesReceived, 20u);
  // The same reply read for everyone fails on the broken attribute.
  sockets.clear();
  EXPECT_FALSE(parseSocketDiagReply(reply.bytes(), sockets));

  const std::uint64_t followed[] = {2, 5, 9};
  SocketDiagKeep byCookie;
  byCookie.byCookie = true;
  byCookie.cookies = followed;
  sockets.clear();
  done = parseSocketDiagReply(reply.bytes(), sockets, byCookie);
  ASSERT_TRUE(done) << done.error().describe();
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].cookie, 5u);
  // Following nothing keeps nothing.
  SocketDiagKeep none;
  none.byCookie = true;
  sockets.clear();
  ASSERT_TRUE(parseSocketDiagReply(reply.bytes(), sockets, none));
  EXPECT_TRUE(sockets.empty());
}

// The answers to requests for single sockets: found (in a counted state),
// gone (the kernel's "no such socket", or a TIME_WAIT remnant), another
// batch's late answer, and a real error.
TEST(SocketStats, QueryAnswersMarkEachRequest) {
  tcp_info info{};
  info.tcpi_bytes_acked = 300;
  info.tcpi_bytes_received = 400;
  auto found = v4("10.0.0.1", "10.0.0.2");
  found.id.idiag_cookie[0] = 41;
  auto remnant = v4("10.0.0.1", "10.0.0.2");
  remnant.idiag_state = 6;  // TIME_WAIT
  Reply reply;
  auto seq = [&](std::uint32_t number) {
    auto& raw = reply.raw();
    // The last message added gets this sequence number.
    std::size_t at = 0, last = 0;
    while (at < raw.size()) {
      nlmsghdr header;
      std::memcpy(&header, raw.data() + at, sizeof header);
      last = at;
      at += NLMSG_ALIGN(header.nlmsg_len);
    }
    std::memcpy(raw.data() + last + offsetof(nlmsghdr, nlmsg_seq), &number, sizeof number);
  };
  reply.socket(found, sizeof info, info);
  seq(11);
  reply.error(ENOENT);
  seq(12);
  reply.socket(remnant, std::nullopt);
  seq(13);
  reply.socket(found, sizeof info, info);
  seq(3);  // an earlier batch's
  std::vector<bool> answered(4, false);
  std::vector<TCPSocketStats> sockets;
  auto parsed = parseSocketQueryReply(reply.bytes(), 10, answered, sockets);
  ASSERT_TRUE(parsed) << parsed.error().describe();
  EXPECT_EQ(answered, (std::vector<bool>{false, true, true, true}));
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0].cookie, 41u);
  EXPECT_EQ(sockets[0].bytesAcked, 300u);
  EXPECT_EQ(sockets[0].address.family, AF_INET);

  Reply refused;
  refused.error(EPERM);
  EXPECT_FALSE(parseSocketQueryReply(refused.bytes(), 0, answered, sockets));
  Reply cut;
  cut.socket(found, sizeof info, info);
  cut.raw().resize(cut.raw().size() - 8);
  EXPECT_FALSE(parseSocketQueryReply(cut.bytes(), 0, answered, sockets));
}

TEST(SocketStats, TheDestroyFilterLetsTheFollowedCookiesThrough) {
  auto none = destroyFilter({});
  ASSERT_TRUE(none);
  ASSERT_EQ(none->size(), 2u);
  EXPECT_EQ(none->back().k, 0u) << "following nothing drops every notification";
  const std::uint64_t cookies[] = {0x1'0000'0007ULL, 9};
  auto two = destroyFilter(cookies);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->size(), 6u);
  EXPECT_EQ((*two)[0].k, NLMSG_HDRLEN + offsetof(inet_diag_msg, id.idiag_cookie));
  EXPECT_EQ((*two)[1].k, htonl(7u));
  EXPECT_EQ((*two)[3].k, htonl(9u));
  std::vector<std::uint64_t> many(TCPDestroyWatch::filteredCookies + 1);
  EXPECT_FALSE(destroyFilter(many)) << "past the most the filter holds, none is made";
  EXPECT_TRUE(destroyFilter(std::span(many).first(TCPDestroyWatch::filteredCookies)));
}

// A real connection over loopback: the kernel's counts for it, and this
// process as the owner of its socket.
// Both ends of a new TCP connection over the loopback address.
void connectOverLoopback(core::UniqueFd& client, core::UniqueFd& server) {
  core::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);
  ASSERT_EQ(::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  client = core::UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  server = core::UniqueFd(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  ASSERT_TRUE(server);
}

TEST(SocketStats, ThisMachine) {
  auto probe = readTCPSocketStats();
  if (!probe && probe.error().kind == Kind::unavailable)
    GTEST_SKIP() << "no TCP socket diagnostics here: " << probe.error().describe();
  ASSERT_TRUE(probe) << probe.error().describe();

  core::UniqueFd client, server;
  ASSERT_NO_FATAL_FAILURE(connectOverLoopback(client, server));

  std::string sent(5000, 'x'), received(3000, '\0');
  ASSERT_EQ(::send(client.get(), sent.data(), sent.size(), 0), 5000);
  ASSERT_EQ(::send(server.get(), sent.data(), 3000, 0), 3000);
  std::size_t got = 0;
  while (got < 5000)
    got += static_cast<std::size_t>(std::max<ssize_t>(0, ::recv(server.get(), sent.data(), 5000 - got, 0)));
  got = 0;
  while (got < 3000)
    got += static_cast<std::size_t>(std::max<ssize_t>(0, ::recv(client.get(), received.data(), 3000 - got, 0)));

  struct stat info {};
  ASSERT_EQ(::fstat(client.get(), &info), 0);
  std::optional<TCPSocketStats> mine;
  for (int attempt = 0; attempt < 50; ++attempt) {  // acknowledgements may trail the data a little
    auto sockets = readTCPSocketStats();
    ASSERT_TRUE(sockets) << sockets.error().describe();
    mine.reset();
    for (const auto& s : *sockets) {
      if (s.inode == info.st_ino) mine = s;
      EXPECT_NE(s.state, 10) << "listening sockets are left out";
    }
    if (mine && mine->bytesAcked >= 5000u) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(mine) << "the client socket is missing from the dump";
  // Asked for alone, by its addresses and cookie, with the same counts; a
  // cookie of no socket there is left out.
  TCPSocketStats stranger = *mine;
  stranger.cookie += 1'000'000'007ULL;
  const TCPSocketStats asked[] = {*mine, stranger};
  auto alone = queryTCPSockets(asked);
  ASSERT_TRUE(alone) << alone.error().describe();
  ASSERT_EQ(alone->size(), 1u);
  EXPECT_EQ((*alone)[0], *mine);
  // A dump for another user lists none of this user's sockets.
  auto others = readTCPSocketStats(std::chrono::milliseconds(250), ::geteuid() + 1, false);
  ASSERT_TRUE(others) << others.error().describe();
  EXPECT_TRUE(std::ranges::none_of(*others, [&](const TCPSocketStats& s) { return s.inode == info.st_ino; }));
  // The acknowledged count takes in the SYN's sequence number too.
  EXPECT_GE(mine->bytesAcked, 5000u);
  EXPECT_LE(mine->bytesAcked, 5001u);
  EXPECT_EQ(mine->bytesReceived, 3000u);
  EXPECT_TRUE(mine->loopback);
  EXPECT_EQ(mine->uid, ::geteuid());
  EXPECT_NE(mine->cookie, 0u);
  auto owners = socketOwners(std::nullopt);
  ASSERT_TRUE(owners.contains(info.st_ino));
  EXPECT_EQ(owners[info.st_ino].pid, ::getpid());

  // The dump before the connection was made is not given again for the
  // next, and a socket its process closed leaves the next dump's owned ones:
  // both moved the kernel's TCP activity.
  const auto closed = info.st_ino;
  struct stat serverInfo {};
  ASSERT_EQ(::fstat(server.get(), &serverInfo), 0);
  client.reset();
  auto after = readTCPSocketStats();
  ASSERT_TRUE(after) << after.error().describe();
  EXPECT_FALSE(std::ranges::any_of(*after, [&](const TCPSocketStats& s) { return s.inode == closed; }));

  // An IPv6 connection is in the same dump as the IPv4 one.
  core::UniqueFd listener6(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address6{};
  address6.sin6_family = AF_INET6;
  address6.sin6_addr = in6addr_loopback;
  socklen_t length6 = sizeof address6;
  if (!listener6 || ::bind(listener6.get(), reinterpret_cast<sockaddr*>(&address6), sizeof address6) != 0)
    GTEST_SKIP() << "no IPv6 loopback here";
  ASSERT_EQ(::listen(listener6.get(), 1), 0);
  ASSERT_EQ(::getsockname(listener6.get(), reinterpret_cast<sockaddr*>(&address6), &length6), 0);
  core::UniqueFd client6(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::connect(client6.get(), reinterpret_cast<sockaddr*>(&address6), sizeof address6), 0);
  struct stat info6 {};
  ASSERT_EQ(::fstat(client6.get(), &info6), 0);
  auto both = readTCPSocketStats();
  ASSERT_TRUE(both) << both.error().describe();
  EXPECT_TRUE(std::ranges::any_of(*both, [&](const TCPSocketStats& s) { return s.inode == serverInfo.st_ino; }));
  EXPECT_TRUE(std::ranges::any_of(*both, [&](const TCPSocketStats& s) { return s.inode == info6.st_ino; }));
}

// A loopback connection's end, as the kernel tells it: the cookie a dump
// showed, with the counts at the end.
TEST(SocketStats, ThisMachinesDestroyNotifications) {
  auto watch = TCPDestroyWatch::open();
  if (!watch) GTEST_SKIP() << "no TCP destroy notifications here: " << watch.error().describe();

  core::UniqueFd client, server;
  ASSERT_NO_FATAL_FAILURE(connectOverLoopback(client, server));
  struct stat info {};
  ASSERT_EQ(::fstat(client.get(), &info), 0);
  auto sockets = readTCPSocketStats();
  ASSERT_TRUE(sockets) << sockets.error().describe();
  auto listed = std::ranges::find_if(*sockets, [&](const TCPSocketStats& s) { return s.inode == info.st_ino; });
  ASSERT_NE(listed, sockets->end());
  const auto cookie = listed->cookie;
  auto serverListed = std::ranges::find_if(*sockets, [&](const TCPSocketStats& s) {
    return s.address.localPort == listed->address.remotePort && s.address.remotePort == listed->address.localPort;
  });
  ASSERT_NE(serverListed, sockets->end());
  // The client's end is followed, the server's is not.
  watch->follow({cookie});

  // A pair ended at once by a reset, followed by no one, never makes the
  // watch readable: the kernel's filter keeps it out of the queue.
  {
    core::UniqueFd otherClient, otherServer;
    ASSERT_NO_FATAL_FAILURE(connectOverLoopback(otherClient, otherServer));
    const linger now{1, 0};
    ASSERT_EQ(::setsockopt(otherClient.get(), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
    ASSERT_EQ(::setsockopt(otherServer.get(), SOL_SOCKET, SO_LINGER, &now, sizeof now), 0);
  }
  pollfd quiet{watch->descriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&quiet, 1, 200), 0) << "an unfollowed socket's end was queued";

  // The server sends 7000 bytes and closes first; the client reads them all
  // and closes, which ends its socket at once.
  std::string bytes(7000, 'x');
  ASSERT_EQ(::send(server.get(), bytes.data(), bytes.size(), 0), 7000);
  server.reset();
  std::size_t got = 0;
  for (ssize_t n; (n = ::recv(client.get(), bytes.data(), bytes.size(), 0)) > 0;) got += static_cast<std::size_t>(n);
  ASSERT_EQ(got, 7000u);
  client.reset();

  std::optional<TCPSocketStats> ended;
  for (int attempt = 0; attempt < 100 && !ended; ++attempt) {  // the kernel sends it from a work queue
    auto drained = watch->drain();
    ASSERT_TRUE(drained) << drained.error().describe();
    for (const auto& s : *drained)
      if (s.cookie == cookie) ended = s;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(ended) << "no notification of the client's end";
  // The server's socket ended first, unfollowed: the kernel's filter kept it
  // out of the watch's queue (on a kernel that took the filter), and reading
  // drops it in any case.
  auto rest = watch->drain();
  ASSERT_TRUE(rest);
  EXPECT_TRUE(std::ranges::none_of(*rest, [&](const TCPSocketStats& s) { return s.cookie == serverListed->cookie; }));
  pollfd readable{watch->descriptor(), POLLIN, 0};
  EXPECT_EQ(::poll(&readable, 1, 0), 0) << "nothing is left to wake for";
  EXPECT_EQ(ended->inode, 0u);
  EXPECT_TRUE(ended->loopback);
  // The received count takes in the peer's FIN.
  EXPECT_GE(ended->bytesReceived, 7000u);
  EXPECT_LE(ended->bytesReceived, 7001u);
}

}  // namespace socket_stats_tests
}  // namespace ombrelith::platform

/*
 * Checks how one ssh process, given as arguments, start time, listening ports, peer address and
 * ancestor names, becomes a session record or none. Forwards read from the arguments are matched
 * against the ports, and a port that no local or dynamic forward accounts for is added as an
 * inferred one. The kind of session can depend on that finished list, so forwards have to be
 * settled before the kind. Fixed values stand in for the process table, and the last test covers
 * the order of a list of sessions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Network/RemoteSession.h"
#include "Core/Network/SSHCommandLine.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace ssh_remote_session_tests {

using Kind = RemoteSession::Kind;
using FK = SSHForward::Kind;
using Args = std::vector<std::string>;
using Ports = std::vector<std::uint16_t>;

// Fixes the pid and the start time, so a test names just what it varies. The default ancestor zsh
// is an ordinary parent, so startedBy stays empty unless a test passes other names.
std::optional<RemoteSession> sessionOf(Args args, Ports ports = {}, std::vector<std::string> ancestors = {"zsh"},
                                       std::optional<std::string> peer = std::nullopt) {
  return RemoteSessionRules::session(4242, args, dateFromReference(800000000), ports, peer, ancestors);
}

SSHForward inferred(std::uint16_t port) {
  SSHForward f;
  f.kind = FK::local;
  f.listenPort = port;
  f.isFromSocketOnly = true;
  f.isListening = true;
  return f;
}

// Takes the forward by value, so the caller's object is unchanged. The state is optional because
// it stays unknown for remote forwards and socket paths.
SSHForward withListening(SSHForward f, std::optional<bool> listening) {
  f.isListening = listening;
  return f;
}

SSHForward parsed(FK kind, const char* text) { return *SSHArguments::forward(kind, text); }

TEST(RemoteSession, OneShotCallsAndNestedProxiesAreNoSessions) {
  EXPECT_EQ(sessionOf({"ssh", "-O", "check", "server1"}), std::nullopt);
  EXPECT_EQ(sessionOf({"ssh", "-G", "server1"}), std::nullopt);
  EXPECT_EQ(sessionOf({"ssh", "-V"}), std::nullopt);
  EXPECT_EQ(sessionOf({"ssh", "-W", "target:22", "jump1"}, {}, {"ssh", "zsh"}), std::nullopt);
  // A proxy is dropped when ssh is further up among the ancestors too, not just when it is the
  // nearest one.
  EXPECT_EQ(sessionOf({"ssh", "-W", "target:22", "jump1"}, {}, {"git", "zsh", "ssh"}), std::nullopt);
  auto proxy = sessionOf({"ssh", "-W", "target:22", "jump1"}, {}, {"zsh"});
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->kind, Kind::proxy);
  EXPECT_EQ(proxy->startedBy, std::nullopt);
  EXPECT_EQ(proxy->host, "jump1");
}

TEST(RemoteSession, KindsAndForwards) {
  struct Case {
    const char* what;
    Args args;
    Ports listening;
    Kind kind;
    std::vector<SSHForward> forwards;
  };
  // For "-f server1" the ports decide the kind: with none it is a shell, and with 7000 listening
  // the inferred forward makes it a tunnel. Ports 5000, 3000, 5000 come out sorted and without the
  // repeat, and inferred forwards follow the parsed ones. An empty argument list still gives a
  // session, although parse returns nothing for it.
  const Case cases[] = {
      {"background tunnel seen listening", {"ssh", "-fN", "-L", "8080:localhost:80", "server1"}, {8080}, Kind::tunnel,
       {withListening(parsed(FK::local, "8080:localhost:80"), true)}},
      {"background tunnel not listening", {"ssh", "-fN", "-L", "8080:localhost:80", "server1"}, {}, Kind::tunnel,
       {withListening(parsed(FK::local, "8080:localhost:80"), false)}},
      {"background with a forward", {"ssh", "-f", "-L", "8080:x:80", "server1"}, {}, Kind::tunnel,
       {withListening(parsed(FK::local, "8080:x:80"), false)}},
      {"background with only an inferred forward", {"ssh", "-f", "server1"}, {7000}, Kind::tunnel, {inferred(7000)}},
      {"background command", {"ssh", "-f", "server1", "uptime"}, {}, Kind::command, {}},
      {"background shell", {"ssh", "-f", "server1"}, {}, Kind::shell, {}},
      {"plain shell", {"ssh", "server1"}, {}, Kind::shell, {}},
      {"tunnel device", {"ssh", "-w", "0:0", "server1"}, {}, Kind::tunnel, {}},
      {"shell with listening ports", {"ssh", "server1"}, {5000, 3000, 5000}, Kind::shell, {inferred(3000), inferred(5000)}},
      {"a forward and an unexplained port", {"ssh", "-L", "8080:x:80", "server1"}, {8080, 9090}, Kind::shell,
       {withListening(parsed(FK::local, "8080:x:80"), true), inferred(9090)}},
      {"remote forwards explain nothing here", {"ssh", "-R", "8080:localhost:80", "server1"}, {8080}, Kind::shell,
       {parsed(FK::remote, "8080:localhost:80"), inferred(8080)}},
      {"socket forwards keep an unknown state", {"ssh", "-N", "-L", "/tmp/a.sock:/tmp/b.sock", "server1"}, {}, Kind::tunnel,
       {parsed(FK::local, "/tmp/a.sock:/tmp/b.sock")}},
      {"dynamic forward", {"ssh", "-ND", "1080", "server1"}, {1080}, Kind::tunnel,
       {withListening(parsed(FK::dynamic, "1080"), true)}},
      {"empty argument list", {}, {22}, Kind::shell, {inferred(22)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = sessionOf(c.args, c.listening);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, c.kind);
    EXPECT_EQ(s->forwards, c.forwards);
  }
}

TEST(RemoteSession, CarriesTheCommandLine) {
  // -w alone makes this a tunnel, because the one forward cannot be read: it is counted, not
  // listed, and gives the 1 in the expected record.
  auto s = sessionOf({"ssh", "-w", "0:0", "-p", "2200", "-J", "me@jump1", "-L", "bad", "server1"});
  ASSERT_TRUE(s);
  const RemoteSession expected{4242, Kind::tunnel, "server1", 2200, "jump1", dateFromReference(800000000), {}, 1, true,
                               std::nullopt};
  EXPECT_EQ(*s, expected);
  EXPECT_EQ(s->id(), 4242);
  testing::expectEveryFieldCounts(expected);
}

TEST(RemoteSession, SharedMastersTakeThePeerAddress) {
  // The title contains server1:22, but the host is not taken from it; without a peer address the
  // host stays empty.
  const Args master{"ssh: /home/me/.ssh/cm-me@server1:22 [mux]"};
  auto withPeer = sessionOf(master, {}, {"zsh"}, "203.0.113.7");
  ASSERT_TRUE(withPeer);
  EXPECT_EQ(withPeer->kind, Kind::shared);
  EXPECT_EQ(withPeer->host, "203.0.113.7");
  auto withoutPeer = sessionOf(master);
  ASSERT_TRUE(withoutPeer);
  EXPECT_EQ(withoutPeer->host, std::nullopt);
  // The peer address stands in only for a shared connection.
  EXPECT_EQ(sessionOf({"ssh", "-N"}, {}, {"zsh"}, "203.0.113.7")->host, std::nullopt);
}

TEST(RemoteSession, StartedByTheNearestUnordinaryAncestor) {
  struct Case {
    std::vector<std::string> ancestors;
    std::optional<std::string> startedBy;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{"tmux", "node"}, std::nullopt},  // only the nearest is looked at
      {{"node", "zsh"}, "node"},
      {{"launchd"}, std::nullopt},
      {{"Zsh"}, "Zsh"},  // names compare exactly
      {{"git"}, "git"},
  };
  for (const auto& c : cases) EXPECT_EQ(sessionOf({"ssh", "server1"}, {}, c.ancestors)->startedBy, c.startedBy);
  // Pins the size of the default set, so adding or removing a name there means changing this
  // number too.
  EXPECT_EQ(RemoteSessionRules::ordinaryParents().size(), 10u);

  // A platform whose service manager has another name passes its own set.
  auto names = RemoteSessionRules::ordinaryParents();
  // names is a copy, so the insert leaves the default set unchanged for other callers.
  names.insert("systemd");
  auto s = RemoteSessionRules::session(1, {"ssh", "server1"}, std::nullopt, {}, std::nullopt, {"systemd"}, names);
  EXPECT_EQ(s->startedBy, std::nullopt);
}

TEST(RemoteSession, ListingOrder) {
  auto at = [](double hour) { return std::optional<Date>(dateFromReference(hour * 3600)); };
  auto session = [](std::int32_t pid, std::optional<Date> start) {
    RemoteSession s;
    s.pid = pid;
    s.startedAt = start;
    return s;
  };
  // 950 started at hour 9 and comes first; 800 and 900 share hour 10 and go by pid. The NaN start
  // counts as missing, so 50 falls by pid between 20 and 100. Comparing NaN directly is false both
  // ways and would break the strict weak ordering that std::sort needs.
  const std::vector<RemoteSession> input{
      session(900, at(10)), session(950, at(9)),      session(100, std::nullopt), session(800, at(10)),
      session(50, dateFromReference(std::numeric_limits<double>::quiet_NaN())), session(20, std::nullopt)};
  std::vector<std::int32_t> pids;
  for (const auto& s : RemoteSessionRules::sorted(input)) pids.push_back(s.pid);
  EXPECT_EQ(pids, (std::vector<std::int32_t>{950, 800, 900, 20, 50, 100}));
}

}  // namespace ssh_remote_session_tests
}  // namespace ombrelith::core

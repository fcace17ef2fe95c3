// The per-process network figures against bytes of known count, moved over
// TCP to a peer at the far end of a veth pair, in a network namespace of its
// own: a long transfer that spans several queries, and a fetch of 0.3 s that
// opens and closes between two queries 3 s apart, as the app spaces them.
// The figures take the app's road: the live per-process source over the
// kernel's socket statistics, the live process table and the rates, each
// rate charged for its interval. The test program itself is the client.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/ChildProcess.h"
#include "PrivateAPIs/NetworkStatisticsMonitor.h"
#include "Sampling/ProcessNetworkMath.h"
#include "Sampling/ProcessNetworkSampler.h"
#include "Sampling/ProcessSampler.h"

namespace ombrelith::sampling {
namespace process_network_live_tests {

using Clock = std::chrono::steady_clock;

std::string ipProgram() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Runs `ip` with the arguments; empty when it succeeded, else what it said.
std::string ip(std::vector<std::string> arguments) {
  platform::ChildRequest request;
  request.path = ipProgram();
  request.arguments = std::move(arguments);
  request.timeout = std::chrono::seconds(10);
  request.mergeErrors = true;
  auto result = platform::runChild(request);
  if (!result) return result.error().describe();
  if (result->ending == platform::ChildResult::Ending::exited && result->exitCode == 0) return {};
  return result->output.empty() ? "exit " + std::to_string(result->exitCode) : result->output;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

double secondsSince(const timespec& start) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec - start.tv_sec) + static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

// The peer's side, in a forked child: only system calls, since the test has
// other threads. One connection at a time; each command is a line:
//   "U <n>"      take n bytes, answer "k\n";
//   "D <n> <ms>" send n bytes spread evenly over ms milliseconds, then close.
[[noreturn]] void serve(int listener) {
  static char chunk[64 << 10];
  for (;;) {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    for (;;) {
      char line[64];
      std::size_t length = 0;
      while (length < sizeof line - 1 && ::recv(connection, line + length, 1, 0) == 1 && line[length] != '\n') ++length;
      if (length == 0 || line[length] != '\n') break;
      long long figures[2] = {0, 0};
      int count = 0;
      for (std::size_t i = 1; i <= length && count < 2; ++i) {
        if (line[i] >= '0' && line[i] <= '9') {
          figures[count] = figures[count] * 10 + (line[i] - '0');
        } else if (i > 1 && line[i - 1] >= '0' && line[i - 1] <= '9') {
          ++count;
        }
      }
      if (line[0] == 'U') {
        for (long long taken = 0; taken < figures[0];) {
          const ssize_t got = ::recv(connection, chunk, sizeof chunk, 0);
          if (got <= 0) ::_exit(1);
          taken += got;
        }
        if (::send(connection, "k\n", 2, MSG_NOSIGNAL) != 2) ::_exit(1);
      } else if (line[0] == 'D') {
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        const double span = static_cast<double>(figures[1]) / 1000;
        for (long long sent = 0; sent < figures[0];) {
          const double due = span * static_cast<double>(sent) / static_cast<double>(figures[0]);
          if (const double wait = due - secondsSince(start); wait > 0) {
            timespec pause{0, static_cast<long>(wait * 1e9)};
            ::nanosleep(&pause, nullptr);
          }
          const auto piece = static_cast<std::size_t>(std::min<long long>(sizeof chunk / 4, figures[0] - sent));
          if (!writeAll(connection, chunk, piece)) ::_exit(1);
          sent += static_cast<long long>(piece);
        }
        break;
      }
    }
    ::close(connection);
  }
}

// A network namespace at the far end of a veth pair, with the peer serving in
// it; all of it goes when the peer does.
class Peer {
 public:
  static std::expected<std::unique_ptr<Peer>, std::string> make() {
    if (::geteuid() != 0) return std::unexpected(std::string("a network namespace and a veth pair need root"));
    if (ipProgram().empty()) return std::unexpected(std::string("no ip program here"));
    auto peer = std::unique_ptr<Peer>(new Peer);
    // A pair of its own for each peer of the run: a deleted pair may linger
    // a while after its namespace went.
    static int made = 0;
    const int id = static_cast<int>(::getpid()), nth = made++ % 10;
    peer->namespace_ = "omb-netlive-" + std::to_string(id) + "-" + std::to_string(nth);
    const std::string here = "omb" + std::to_string(id) + "a" + std::to_string(nth);
    const std::string there = "omb" + std::to_string(id) + "b" + std::to_string(nth);
    const std::string prefix = "10." + std::to_string(100 + id % 100) + "." + std::to_string(id / 100 % 250) + ".";
    const std::string hostAddress = prefix + std::to_string(4 * nth + 1);
    peer->address = prefix + std::to_string(4 * nth + 2);
    if (auto said = ip({"netns", "add", peer->namespace_}); !said.empty())
      return std::unexpected("ip netns add: " + said);
    peer->made_ = true;
    for (std::vector<std::string> step : {
             std::vector<std::string>{"link", "add", here, "type", "veth", "peer", "name", there},
             {"link", "set", there, "netns", peer->namespace_},
             {"addr", "add", hostAddress + "/30", "dev", here},
             {"link", "set", here, "up"},
             {"-n", peer->namespace_, "addr", "add", peer->address + "/30", "dev", there},
             {"-n", peer->namespace_, "link", "set", there, "up"},
         })
      if (auto said = ip(step); !said.empty()) return std::unexpected("ip " + step.front() + ": " + said);

    core::UniqueFd space(::open(("/run/netns/" + peer->namespace_).c_str(), O_RDONLY | O_CLOEXEC));
    if (!space) return std::unexpected("the namespace cannot be opened: " + std::string(std::strerror(errno)));
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return std::unexpected(std::string("no pipe"));
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    ::inet_pton(AF_INET, peer->address.c_str(), &bound.sin_addr);
    peer->server_ = ::fork();
    if (peer->server_ == 0) {
      ::close(ready[0]);
      const int listener = ::setns(space.get(), CLONE_NEWNET) == 0 ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
      socklen_t size = sizeof bound;
      if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
          ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &size) != 0)
        ::_exit(1);
      if (::write(ready[1], &bound.sin_port, sizeof bound.sin_port) != sizeof bound.sin_port) ::_exit(1);
      serve(listener);
    }
    ::close(ready[1]);
    in_port_t port = 0;
    const bool started = peer->server_ > 0 && ::read(ready[0], &port, sizeof port) == sizeof port;
    ::close(ready[0]);
    if (!started) return std::unexpected(std::string("the peer did not start in the namespace"));
    peer->port = ntohs(port);
    return peer;
  }

  ~Peer() {
    if (server_ > 0) {
      ::kill(server_, SIGKILL);
      ::waitpid(server_, nullptr, 0);
    }
    // The veth's far end lives in the namespace: deleting it takes the pair.
    if (made_) (void)ip({"netns", "del", namespace_});
  }

  std::string address;
  int port = 0;

 private:
  Peer() = default;
  std::string namespace_;
  bool made_ = false;
  pid_t server_ = -1;
};

// What this side of one connection moved.
struct Moved {
  std::uint64_t in = 0;
  std::uint64_t out = 0;
  bool ok = true;
};

// One connection: each command with its upload, then, when `download` is
// given, a download to its end.
Moved transfer(const Peer& peer, std::uint64_t upload, std::uint64_t download, int spreadMs) {
  Moved moved;
  core::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<in_port_t>(peer.port));
  ::inet_pton(AF_INET, peer.address.c_str(), &to.sin_addr);
  if (!fd || ::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return Moved{0, 0, false};
  std::vector<char> buffer(256 << 10, 'u');
  auto say = [&](const std::string& line) {
    moved.ok = moved.ok && writeAll(fd.get(), line.data(), line.size());
    moved.out += line.size();
  };
  auto receive = [&](std::uint64_t atMost) -> std::uint64_t {
    const ssize_t got = ::recv(fd.get(), buffer.data(), std::min<std::uint64_t>(buffer.size(), atMost), 0);
    if (got > 0) moved.in += static_cast<std::uint64_t>(got);
    return got > 0 ? static_cast<std::uint64_t>(got) : 0;
  };
  if (upload > 0) {
    say("U " + std::to_string(upload) + "\n");
    for (std::uint64_t sent = 0; moved.ok && sent < upload;) {
      const auto piece = std::min<std::uint64_t>(buffer.size(), upload - sent);
      moved.ok = writeAll(fd.get(), buffer.data(), piece);
      sent += piece;
      moved.out += piece;
    }
    for (std::uint64_t answer = 0; moved.ok && answer < 2;) {
      const auto got = receive(2 - answer);
      moved.ok = got > 0;
      answer += got;
    }
  }
  if (download > 0) {
    say("D " + std::to_string(download) + " " + std::to_string(spreadMs) + "\n");
    while (moved.ok && receive(buffer.size()) > 0) {
    }
  }
  return moved;
}

// The app's road for this process: a process pass, then the per-process
// counters and their rates, each rate charged for its interval.
class Charges {
 public:
  // Over the app's own monitor, or over one that counts a single user's
  // sockets, as a user's app without privilege does.
  explicit Charges(std::optional<uid_t> user = std::nullopt) {
    if (user)
      network_ = std::make_unique<ProcessNetworkSampler>(
          privateapis::NetworkStatisticsMonitor::Loader::liveFacility(user), core::WallClock::system(),
          privateapis::NetworkStatisticsMonitor::watchPeriod);
    else
      network_ = std::make_unique<ProcessNetworkSampler>();
  }

  void query() {
    auto readings = processes_.sample();
    ASSERT_TRUE(readings) << readings.error().describe();
    auto counters = network_->counters();
    ASSERT_TRUE(counters);
    const auto now = Clock::now();
    const double interval = last_ ? std::chrono::duration<double>(now - *last_).count() : 0;
    const auto date = core::WallClock::system().now();
    auto result = ProcessNetworkMath::rates(previous_, *counters, *readings, network_->userID(), since_, interval);
    if (auto rate = result.rates.find(::getpid()); rate != result.rates.end()) {
      in += rate->second.inBPS * interval;
      out += rate->second.outBPS * interval;
    }
    previous_ = std::move(result.counters);
    since_ = date;
    last_ = now;
  }
  Clock::time_point lastQuery() const { return *last_; }

  double in = 0;
  double out = 0;

 private:
  std::unique_ptr<ProcessNetworkSampler> network_;
  ProcessSampler processes_;
  ProcessNetworkMath::Counters previous_;
  std::optional<core::Date> since_;
  std::optional<Clock::time_point> last_;
};

// Within 5 %, or two bytes a connection (the acknowledged count takes in the
// SYN's and FIN's sequence numbers) for the small side.
void expectNear(double charged, std::uint64_t moved, int connections, const char* what) {
  const double allowed = std::max(0.05 * static_cast<double>(moved), 2.0 * connections);
  EXPECT_NEAR(charged, static_cast<double>(moved), allowed) << what;
}

// Everyone's sockets (the app run as root), and this user's alone (as any
// user's app counts them).
class ProcessNetworkLive : public ::testing::TestWithParam<bool> {};

TEST_P(ProcessNetworkLive, ChargesLongAndShortConnectionsToTheProcess) {
  auto peer = Peer::make();
  if (!peer) GTEST_SKIP() << "no peer in a network namespace: " << peer.error();
  Charges charges(GetParam() ? std::optional<uid_t>(::getuid()) : std::nullopt);
  RecordProperty("peer", (*peer)->address);

  // A connection that spans several queries 2 s apart: 4 MB up, then 8 MB
  // down spread over 2.5 s.
  charges.query();
  Moved long_;
  std::thread client([&] { long_ = transfer(**peer, 4'000'000, 8'000'000, 2500); });
  const auto started = charges.lastQuery();
  for (int step = 1; step <= 3; ++step) {
    std::this_thread::sleep_until(started + step * std::chrono::seconds(2));
    charges.query();
  }
  client.join();
  charges.query();
  ASSERT_TRUE(long_.ok) << "the long transfer failed";
  expectNear(charges.in, long_.in, 1, "long transfer, received");
  expectNear(charges.out, long_.out, 1, "long transfer, sent");
  RecordProperty("long", std::to_string(long_.in) + "/" + std::to_string(long_.out) + " moved, " +
                             std::to_string(std::llround(charges.in)) + "/" +
                             std::to_string(std::llround(charges.out)) + " charged");

  // A fetch of 2 MB spread over 0.3 s, a second after a query and done well
  // before the next one, 3 s later.
  charges.in = charges.out = 0;
  charges.query();
  const auto asked = charges.lastQuery();
  std::this_thread::sleep_until(asked + std::chrono::seconds(1));
  const auto fetchStart = Clock::now();
  const Moved short_ = transfer(**peer, 0, 2'000'000, 300);
  const double took = std::chrono::duration<double>(Clock::now() - fetchStart).count();
  ASSERT_TRUE(short_.ok) << "the short fetch failed";
  std::this_thread::sleep_until(asked + std::chrono::seconds(3));
  charges.query();
  expectNear(charges.in, short_.in, 1, "short fetch, received");
  expectNear(charges.out, short_.out, 1, "short fetch, sent");
  RecordProperty("short", std::to_string(short_.in) + "/" + std::to_string(short_.out) + " moved in " +
                              std::to_string(took) + " s, " + std::to_string(std::llround(charges.in)) + "/" +
                              std::to_string(std::llround(charges.out)) + " charged");
}

INSTANTIATE_TEST_SUITE_P(Users, ProcessNetworkLive, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OneUser" : "Everyone"; });

}  // namespace process_network_live_tests
}  // namespace ombrelith::sampling

// The serving loop in this process, on a socket in a temporary folder, with
// this test program as the allowed client and short limits injected.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "OmbrelithHelper/HelperServer.h"
#include "OmbrelithHelper/HelperService.h"
#include "OmbrelithHelper/ListeningSocket.h"
#include "Sampling/HelperContract.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::helper {
namespace helper_server_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using core::UniqueFd;
using sampling::HelperIOError;
using sampling::HelperReplyError;

// One process whose pid counts the passes made, so that every pass reads differently.
class CountingProcesses final : public core::ProcessSource {
 public:
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    const int pass = ++passes;
    return std::vector{core::ProcessReading{pass, 1, 0, "seven", std::nullopt, {}, {}, 0, 0, 0, 0, true, 0}};
  }
  // Every pid's figure is the number of footprint reads made so far.
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override {
    const int read = ++footprintReads;
    bytes.assign(pids.size(), static_cast<std::uint64_t>(read));
  }
  std::atomic<int> passes{0};
  std::atomic<int> footprintReads{0};
};

struct Serving {
  ClientLimits limits;
  IdleTimes idle{1h, 1h};
  // Who each connection belongs to; the credentials' user unless given.
  decltype(PeerPolicy::userOf) userOf = connectionUser;
};

// A server running on its own thread until the test ends or it exits by itself.
class Running {
 public:
  Running(const fs::path& socket, ClientLimits limits, IdleTimes idle = {1h, 1h})
      : Running(socket, Serving{limits, idle}) {}
  Running(const fs::path& socket, Serving serving)
      : listening_(OwnSocket::listenAt(socket, ::getgid())), stop_(::eventfd(0, EFD_CLOEXEC)) {
    if (!listening_) {
      ADD_FAILURE() << listening_.error();
      return;
    }
    PeerPolicy policy{fs::read_symlink("/proc/self/exe"), ::getgid(), "/proc", serving.userOf};
    server_.emplace(listening_->fd(), stop_.get(), service_, policy, serving.idle, serving.limits);
    exit_ = std::async(std::launch::async, [this] { return server_->run(); });
  }
  ~Running() {
    const std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof(one));
    if (exit_.valid()) exit_.wait();
  }

  int passes() const { return table_.passes; }
  int footprintReads() const { return table_.footprintReads; }
  int driveReads() const { return driveReads_; }

  // The exit status, once the server ended by itself within a generous bound.
  std::optional<int> exited(std::chrono::seconds within = 20s) {
    if (!exit_.valid() || exit_.wait_for(within) != std::future_status::ready) return std::nullopt;
    return exit_.get();
  }

 private:
  CountingProcesses table_;
  std::atomic<int> driveReads_{0};
  HelperService service_{table_, "1.0", [this] {
                           ++driveReads_;
                           return std::vector<sampling::HelperDriveLog>{};
                         }};
  std::expected<OwnSocket, std::string> listening_;
  UniqueFd stop_;
  std::optional<HelperServer> server_;
  std::future<int> exit_;
};

class HelperServing : public ::testing::Test {
 protected:
  UniqueFd connect() const {
    auto fd = sampling::connectHelperSocket(socket, core::ContinuousClock::now() + 10s);
    EXPECT_TRUE(fd) << fd.error().describe();
    return fd ? std::move(*fd) : UniqueFd();
  }
  // Sends `data` (a sample request unless told otherwise) and reads one line.
  static std::expected<std::string, HelperIOError> ask(int fd, std::string_view data = request) {
    const auto deadline = core::ContinuousClock::now() + 10s;
    if (auto sent = sampling::writeAll(fd, data, deadline); !sent) return std::unexpected(sent.error());
    return sampling::LineReader(fd).next(sampling::HelperIdentity::maxReplyBytes, deadline);
  }
  // The helper's next line, or how the connection ended.
  static std::expected<std::string, HelperIOError> readLine(int fd) {
    return sampling::LineReader(fd).next(sampling::HelperIdentity::maxReplyBytes, core::ContinuousClock::now() + 20s);
  }
  static bool served(const std::expected<std::string, HelperIOError>& reply) {
    return reply && sampling::decodeSampleReply(*reply).has_value();
  }

  static inline const std::string request = sampling::encodeRequest(sampling::HelperRequest::sample) + "\n";
  testing::TestFolder folder;
  fs::path socket = folder / "helper.sock";
};

TEST_F(HelperServing, SilentAndOverlongClientsAreDroppedWhileOthersAreServed) {
  Running server(socket, {.maxClients = 8, .maxClientsPerUser = 8, .requestDeadline = 1s});

  UniqueFd silent = connect();
  UniqueFd halfLine = connect();
  ASSERT_TRUE(sampling::writeAll(halfLine.get(), R"({"request":)", std::nullopt));

  // Ten megabytes without a line end: the helper stops reading past the limit
  // and closes, so the writer is cut off long before the end.
  UniqueFd overlong = connect();
  const std::string tenMegabytes(10 << 20, 'x');
  auto sent = sampling::writeAll(overlong.get(), tenMegabytes, core::ContinuousClock::now() + 20s);
  ASSERT_FALSE(sent) << "the helper took the whole line";
  EXPECT_EQ(sent.error().kind, HelperIOError::Kind::closed) << sent.error().describe();
  EXPECT_EQ(readLine(overlong.get()), sampling::encodeErrorReply("request too long"));

  // Served on the same connection as often as it asks in time.
  UniqueFd good = connect();
  EXPECT_TRUE(served(ask(good.get())));
  EXPECT_TRUE(served(ask(good.get())));

  for (int fd : {silent.get(), halfLine.get(), good.get()}) {
    auto ending = readLine(fd);
    ASSERT_FALSE(ending) << *ending;
    EXPECT_EQ(ending.error().kind, HelperIOError::Kind::closed) << ending.error().describe();
  }
}

TEST_F(HelperServing, ConnectionsBeyondTheCapAreClosedAtOnce) {
  Running server(socket, {.maxClients = 2, .maxClientsPerUser = 8, .requestDeadline = 1h});
  UniqueFd first = connect();
  UniqueFd second = connect();
  ASSERT_TRUE(served(ask(second.get())));

  UniqueFd third = connect();
  EXPECT_EQ(readLine(third.get()), sampling::encodeErrorReply("busy"));
  auto ending = readLine(third.get());
  ASSERT_FALSE(ending);
  EXPECT_EQ(ending.error().kind, HelperIOError::Kind::closed);

  // Once a client leaves, its place is free again (the helper notices the
  // leaving a moment later, so a connection in between may still be turned away).
  first.reset();
  bool admitted = false;
  for (int attempt = 0; attempt < 1000 && !admitted; ++attempt) {
    UniqueFd next = connect();
    admitted = served(ask(next.get()));
    if (!admitted) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(admitted);
  EXPECT_TRUE(served(ask(second.get())));
}

TEST_F(HelperServing, SilentConnectionsDoNotKeepItRunning) {
  const IdleTimes quickDrain{.launch = 1h, .drain = 200ms};
  // Never a request: the connection does not count, so the helper drains
  // when the served client leaves, although the silent one would wait an hour.
  {
    Running server(socket, {.maxClients = 8, .requestDeadline = 1h}, quickDrain);
    UniqueFd silent = connect();
    UniqueFd good = connect();
    // Accepted in order, so the silent one is in when the good one is served.
    ASSERT_TRUE(served(ask(good.get())));
    good.reset();
    EXPECT_EQ(server.exited(), 0);
    auto ending = readLine(silent.get());
    ASSERT_FALSE(ending);
    EXPECT_EQ(ending.error().kind, HelperIOError::Kind::closed);
  }
  // Silent after a request: counted until the deadline drops it, then the
  // helper drains and ends.
  {
    Running server(socket, {.maxClients = 8, .requestDeadline = 300ms}, quickDrain);
    UniqueFd quiet = connect();
    ASSERT_TRUE(served(ask(quiet.get())));
    EXPECT_EQ(server.exited(), 0);
  }
}

TEST_F(HelperServing, OneUsersSlowClientsLeaveRoomForAnother) {
  // Connections are accepted in the order they are made: the first eight are
  // one user's, every later one another user's.
  std::atomic<int> admitted{0};
  Running server(socket, Serving{.limits = {.maxClients = 8, .maxClientsPerUser = 2, .requestDeadline = 1h},
                                 .userOf = [&](int) -> std::expected<uid_t, std::string> {
                                   return admitted++ < 8 ? 1001 : 1002;
                                 }});
  std::vector<UniqueFd> slow;
  for (int i = 0; i < 8; ++i) slow.push_back(connect());
  // Two of them are kept waiting for a request; the rest are turned away at once.
  for (std::size_t i = 2; i < slow.size(); ++i) EXPECT_EQ(readLine(slow[i].get()), sampling::encodeErrorReply("busy"));

  UniqueFd other = connect();
  EXPECT_TRUE(served(ask(other.get())));
  EXPECT_TRUE(served(ask(slow[0].get())));
}

TEST_F(HelperServing, AConnectionLivesItsTimeFromAdmissionHoweverOftenItAsks) {
  Running server(socket, {.maxClients = 8, .requestDeadline = 1h, .connectionLifetime = 1s});
  UniqueFd busy = connect();
  const auto start = core::ContinuousClock::now();
  int answers = 0;
  std::expected<std::string, HelperIOError> reply;
  // Each request well within the request deadline, until the helper closes.
  while ((reply = ask(busy.get())) && core::ContinuousClock::now() - start < 20s) {
    EXPECT_TRUE(served(reply)) << *reply;
    ++answers;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(answers, 1);
  ASSERT_FALSE(reply) << "still served after 20 s";
  EXPECT_EQ(reply.error().kind, HelperIOError::Kind::closed) << reply.error().describe();

  // The client that connects again is served at once.
  UniqueFd again = connect();
  EXPECT_TRUE(served(ask(again.get())));
}

TEST_F(HelperServing, RequestsRepeatedWithinThePassIntervalGetThePreviousAnswer) {
  // A budget of new connections that the reconnecting client below stays within.
  Running server(socket, {.maxClients = 8,
                          .maxClientsPerUser = 8,
                          .requestDeadline = 1h,
                          .passInterval = 1h,
                          .newConnectionsBurst = 64});
  const std::string smart = sampling::encodeRequest(sampling::HelperRequest::smart) + "\n";
  const std::string version = sampling::encodeRequest(sampling::HelperRequest::version) + "\n";
  UniqueFd pipelining = connect();
  std::string burst;
  for (int i = 0; i < 20; ++i) burst += request + smart + version;
  ASSERT_TRUE(sampling::writeAll(pipelining.get(), burst, core::ContinuousClock::now() + 10s));
  sampling::LineReader reader(pipelining.get());
  std::vector<std::string> replies;
  for (int i = 0; i < 60; ++i) {
    auto line = reader.next(sampling::HelperIdentity::maxReplyBytes, core::ContinuousClock::now() + 10s);
    ASSERT_TRUE(line) << line.error().describe();
    replies.push_back(*line);
  }
  for (std::size_t i = 3; i < replies.size(); ++i) EXPECT_EQ(replies[i], replies[i % 3]) << i;
  EXPECT_EQ(server.passes(), 1);
  EXPECT_EQ(server.driveReads(), 1);

  // The answer is the user's, not the connection's: another connection, and
  // a client that connects again for every request, make no pass of their
  // own.
  UniqueFd other = connect();
  auto same = ask(other.get());
  ASSERT_TRUE(served(same));
  EXPECT_EQ(*same, replies[0]);
  for (int i = 0; i < 30; ++i) {
    UniqueFd again = connect();
    ASSERT_TRUE(served(ask(again.get())));
  }
  EXPECT_EQ(server.passes(), 1);
}

// A client asking for the same footprints again and again is answered from
// the last reading while it is younger than the pass interval, and read anew
// after it; other pids are read at once.
TEST_F(HelperServing, RepeatedFootprintRequestsAreAnsweredFromTheLastReading) {
  constexpr auto interval = 1s;
  Running server(socket, {.maxClients = 8, .maxClientsPerUser = 8, .requestDeadline = 1h, .passInterval = interval});
  const std::string some = sampling::encodeFootprintRequest(std::vector<std::int32_t>{10, 20}) + "\n";
  const std::string others = sampling::encodeFootprintRequest(std::vector<std::int32_t>{30}) + "\n";
  using Figures = std::vector<std::optional<std::uint64_t>>;
  const auto figures = [](const std::expected<std::string, HelperIOError>& reply, std::size_t count) {
    if (!reply) {
      ADD_FAILURE() << reply.error().describe();
      return Figures{};
    }
    auto decoded = sampling::decodeFootprintReply(*reply, count);
    if (!decoded) {
      ADD_FAILURE() << decoded.error().detail;
      return Figures{};
    }
    return *decoded;
  };

  UniqueFd client = connect();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(figures(ask(client.get(), some), 2), (Figures{1, 1})) << i;
  // Another connection of the same user is answered from it too.
  UniqueFd again = connect();
  EXPECT_EQ(figures(ask(again.get(), some), 2), (Figures{1, 1}));
  EXPECT_EQ(server.footprintReads(), 1);

  std::this_thread::sleep_for(interval + 100ms);
  EXPECT_EQ(figures(ask(client.get(), some), 2), (Figures{2, 2}));
  EXPECT_EQ(figures(ask(client.get(), others), 1), (Figures{3}));
  EXPECT_EQ(server.footprintReads(), 3);
}

TEST_F(HelperServing, EachUserHasABudgetOfNewConnectionsASecond) {
  // The first four connections are one user's, the fifth another's, the
  // rest the first's again.
  std::atomic<int> made{0};
  ombrelith::testing::LogCapture log("helper", "helper");
  {
    Running server(socket, Serving{.limits = {.maxClients = 8,
                                              .maxClientsPerUser = 8,
                                              .requestDeadline = 1h,
                                              .newConnectionsBurst = 3,
                                              .newConnectionsPerSecond = 0.5},
                                   .userOf = [&](int) -> std::expected<uid_t, std::string> {
                                     return made++ == 4 ? 1002 : 1001;
                                   }});
    std::vector<UniqueFd> kept;
    for (int i = 0; i < 3; ++i) {
      kept.push_back(connect());
      EXPECT_TRUE(served(ask(kept.back().get()))) << i;
    }
    // Over the budget although well under both caps: told at once.
    UniqueFd over = connect();
    EXPECT_EQ(readLine(over.get()), sampling::encodeErrorReply("busy"));
    UniqueFd other = connect();
    EXPECT_TRUE(served(ask(other.get())));
    // The budget fills again with time.
    bool admitted = false;
    for (int attempt = 0; attempt < 2000 && !admitted; ++attempt) {
      UniqueFd next = connect();
      admitted = served(ask(next.get()));
      if (!admitted) std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(admitted);
    // However many were turned away meanwhile, the log told of it once.
    EXPECT_EQ(log.count("Refused a connection of uid 1001"), 1u);
  }
  // The rest are told when the helper ends, with their number.
  const auto lines = log.lines();
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) {
              return line.starts_with("Refused ") && line.ends_with(" more connections of uid 1001 since the last such line");
            }),
            made > 6 ? 1 : 0);
}

double cpuSeconds(clockid_t clock) {
  timespec at{};
  ::clock_gettime(clock, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

// One member holding a connection while two loops connect, ask and close as
// fast as they can: the helper spends no more on them than they spend
// themselves (measured on the CPU clocks: the process's less the loops'
// own), and its log holds a few lines however many thousands were refused.
TEST_F(HelperServing, AFloodOfConnectionsCostsLittleAndLogsLittle) {
  ombrelith::testing::LogCapture log("helper", "helper");
  Running server(socket, ClientLimits{.maxClients = 8, .requestDeadline = 1h});
  UniqueFd kept = connect();
  ASSERT_TRUE(served(ask(kept.get())));

  constexpr int attempts = 3000;
  std::atomic<int> servedCount{0}, busyCount{0};
  std::vector<double> floodSeconds(2);
  const double processBefore = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  std::vector<std::thread> loops;
  for (std::size_t loop = 0; loop < floodSeconds.size(); ++loop)
    loops.emplace_back([&, loop] {
      const double before = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
      for (int i = 0; i < attempts; ++i) {
        auto fd = sampling::connectHelperSocket(socket, core::ContinuousClock::now() + 10s);
        if (!fd) continue;
        const auto reply = ask(fd->get());
        if (served(reply))
          ++servedCount;
        else if (reply == sampling::encodeErrorReply("busy"))
          ++busyCount;
      }
      floodSeconds[loop] = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
    });
  for (auto& loop : loops) loop.join();
  const double flood = floodSeconds[0] + floodSeconds[1];
  const double helper = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processBefore - flood;

  // Most are turned away (some find the connection closed before they send).
  EXPECT_LT(servedCount, attempts / 10);
  EXPECT_GT(busyCount, attempts / 2);
  EXPECT_LE(log.lines().size(), 4u);
  RecordProperty("helper_cpu_ms", static_cast<int>(helper * 1000));
  RecordProperty("flood_cpu_ms", static_cast<int>(flood * 1000));
  EXPECT_LT(helper, 2 * flood + 1.0) << "the helper spent " << helper << " CPU-s on " << 2 * attempts
                                     << " connections that cost their makers " << flood << " CPU-s";
  // The member's kept connection is served still.
  EXPECT_TRUE(served(ask(kept.get())));
}

TEST(HelperRefusalLog, EachUserOnceAPeriodWithTheNumberHeldBack) {
  RefusalLog log(1min);
  const core::ContinuousClock::time_point start{};
  EXPECT_EQ(log.note(1000, start), 0u);
  EXPECT_EQ(log.note(1000, start + 1s), std::nullopt);
  EXPECT_EQ(log.note(1000, start + 59s), std::nullopt);
  EXPECT_EQ(log.note(1001, start + 2s), 0u);
  EXPECT_EQ(log.note(1000, start + 61s), 2u);
  EXPECT_EQ(log.note(1000, start + 62s), std::nullopt);
  EXPECT_EQ(log.flush(), (std::vector<std::pair<uid_t, std::uint64_t>>{{1000, 1}}));
  EXPECT_EQ(log.note(1000, start + 63s), 0u);
}

// Each viewer has its own kept answers: another user, or the same user with
// other groups (which decide what it may see), gets a pass of its own; the
// requests of one viewer that arrive together share one pass.
TEST(HelperPassCache, OnePassAnIntervalForEachViewer) {
  PassCache cache;
  std::atomic<int> passes{0};
  auto pass = [&] {
    ++passes;
    std::this_thread::sleep_for(20ms);
    return std::to_string(passes.load());
  };
  const ProcessViewer user{1000, 1000, {27, 100}}, sameGroupsOtherOrder{1000, 1000, {100, 27}},
      otherUser{1001, 1001, {}}, otherGroups{1000, 1000, {27}};
  const auto sample = sampling::HelperRequest::sample, smart = sampling::HelperRequest::smart;
  EXPECT_EQ(*cache.answer(user, sample, 1h, pass), "1\n");
  EXPECT_EQ(*cache.answer(sameGroupsOtherOrder, sample, 1h, pass), "1\n");
  EXPECT_EQ(*cache.answer(otherUser, sample, 1h, pass), "2\n");
  EXPECT_EQ(*cache.answer(otherGroups, sample, 1h, pass), "3\n");
  EXPECT_EQ(*cache.answer(user, smart, 1h, pass), "4\n");
  EXPECT_EQ(*cache.answer(user, sample, 0s, pass), "5\n");

  std::vector<std::thread> together;
  std::vector<std::string> answers(8);
  const ProcessViewer newcomer{1002, 1002, {}};
  for (std::size_t i = 0; i < answers.size(); ++i)
    together.emplace_back([&, i] { answers[i] = *cache.answer(newcomer, sample, 1h, pass); });
  for (auto& thread : together) thread.join();
  EXPECT_EQ(passes, 6);
  for (const auto& answer : answers) EXPECT_EQ(answer, "6\n");

  // A request with arguments is answered again only for the same ones; the
  // answer for others takes its place.
  const auto footprints = sampling::HelperRequest::footprints;
  EXPECT_EQ(*cache.answer(user, footprints, 1h, pass, "1,2"), "7\n");
  EXPECT_EQ(*cache.answer(user, footprints, 1h, pass, "1,2"), "7\n");
  EXPECT_EQ(*cache.answer(user, footprints, 1h, pass, "3"), "8\n");
  EXPECT_EQ(*cache.answer(user, footprints, 1h, pass, "1,2"), "9\n");
  // A repeat of a line is found by the line alone, for its viewer, while it
  // is younger than the interval.
  ASSERT_NE(cache.repeat(sameGroupsOtherOrder, "1,2", 1h), nullptr);
  EXPECT_EQ(*cache.repeat(sameGroupsOtherOrder, "1,2", 1h), "9\n");
  EXPECT_EQ(cache.repeat(user, "3", 1h), nullptr);
  EXPECT_EQ(cache.repeat(otherUser, "1,2", 1h), nullptr);
  EXPECT_EQ(cache.repeat(user, "1,2", 0s), nullptr);
}

}  // namespace helper_server_tests
}  // namespace ombrelith::helper

// The serving loop in this process, on a socket in a temporary folder, with
// this test program as the allowed client and short limits injected.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include "OmbrelithHelper/HelperServer.h"
#include "OmbrelithHelper/HelperService.h"
#include "OmbrelithHelper/ListeningSocket.h"
#include "Sampling/HelperContract.h"
#include "Testing/TestFolder.h"

namespace ombrelith::helper {
namespace helper_server_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using core::UniqueFd;
using sampling::HelperIOError;

class OneProcess final : public core::ProcessSource {
 public:
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    return std::vector{core::ProcessReading{7, 1, 0, "seven", std::nullopt, {}, {}, 0, 0, 0, 0, true, 0}};
  }
};

// A server running on its own thread until the test ends or it exits by itself.
class Running {
 public:
  Running(const fs::path& socket, ClientLimits limits, IdleTimes idle = {1h, 1h})
      : listening_(OwnSocket::listenAt(socket, ::getgid())), stop_(::eventfd(0, EFD_CLOEXEC)) {
    if (!listening_) {
      ADD_FAILURE() << listening_.error();
      return;
    }
    PeerPolicy policy{fs::read_symlink("/proc/self/exe"), ::getgid(), "/proc"};
    server_.emplace(listening_->fd(), stop_.get(), service_, policy, idle, limits);
    exit_ = std::async(std::launch::async, [this] { return server_->run(); });
  }
  ~Running() {
    const std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof(one));
    if (exit_.valid()) exit_.wait();
  }

  // The exit status, once the server ended by itself within a generous bound.
  std::optional<int> exited(std::chrono::seconds within = 20s) {
    if (!exit_.valid() || exit_.wait_for(within) != std::future_status::ready) return std::nullopt;
    return exit_.get();
  }

 private:
  OneProcess table_;
  HelperService service_{table_, "1.0"};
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
  Running server(socket, {.maxClients = 8, .requestDeadline = 1s});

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
  Running server(socket, {.maxClients = 2, .requestDeadline = 1h});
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

}  // namespace helper_server_tests
}  // namespace ombrelith::helper

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "Core/Foundation/Log.h"
#include "Sampling/HelperContract.h"
#include "Sampling/HelperProcessSource.h"
#include "Sampling/HelperSocket.h"
#include "Testing/LogCapture.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace helper_process_source_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

core::ProcessReading reading(std::int32_t pid, std::string name) {
  return {pid, 1, 0, std::move(name), std::nullopt, core::dateFromReference(1), 1s, 1, 2, 3, 0, true, 0};
}

// The app's own sampler: answers one process named "local" and remembers the
// skip set it was given.
class LocalSource final : public core::ProcessSource {
 public:
  std::atomic<int> calls{0};
  std::set<std::int32_t> lastSkipped;

  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    ++calls;
    lastSkipped.clear();
    return std::vector{reading(1, "local")};
  }
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sampleSkippingUsage(
      const std::set<std::int32_t>& skipping) override {
    ++calls;
    lastSkipped = skipping;
    return std::vector{reading(1, "local")};
  }
  // 7 bytes for every pid.
  void proportionalFootprints(std::span<const std::int32_t> pids,
                              std::vector<std::optional<std::uint64_t>>& bytes) override {
    bytes.assign(pids.size(), 7);
  }
};

// A stand-in for the helper on a socket in a temporary folder. `answer` gets
// the number of the request (from 1) and gives the reply line, or nothing to
// close the connection; it may sleep to be late.
class FakeHelper {
 public:
  using Answer = std::function<std::optional<std::string>(int request)>;

  FakeHelper(fs::path path, Answer answer) : path_(std::move(path)), answer_(std::move(answer)) {
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path_.c_str());
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener_.get(), 8), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeHelper() {
    stop_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
    for (auto& t : served_) t.join();
    fs::remove(path_);
  }

  int connections() const { return connections_; }
  int closedByClient() const { return closedByClient_; }
  int requests() const { return requests_; }
  HelperRequest lastRequest() const { return lastRequest_; }

 private:
  // Each connection has its own thread, so a late reply on one does not hold
  // up the next.
  void serve() {
    while (!stop_) {
      core::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) return;
      ++connections_;
      served_.emplace_back([this, c = std::move(connection)] { converse(c.get()); });
    }
  }

  void converse(int fd) {
    LineReader reader(fd);
    while (!stop_) {
      auto line = reader.next(HelperIdentity::maxRequestBytes, core::ContinuousClock::now() + 50ms);
      if (!line && line.error().kind == HelperIOError::Kind::timedOut) continue;
      if (!line) {
        ++closedByClient_;
        return;
      }
      auto request = decodeRequest(*line);
      EXPECT_TRUE(request);
      if (request) lastRequest_ = *request;
      auto reply = answer_(++requests_);
      if (!reply) return;
      (void)writeAll(fd, *reply + "\n", std::nullopt);
    }
  }

  fs::path path_;
  Answer answer_;
  core::UniqueFd listener_;
  std::thread thread_;
  std::vector<std::thread> served_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closedByClient_{0};
  std::atomic<int> requests_{0};
  std::atomic<HelperRequest> lastRequest_{HelperRequest::sample};
};

// The lines the client writes to its log.
struct HelperLog : ombrelith::testing::LogCapture {
  HelperLog() : LogCapture("sampling", "helper") {}
};

class HelperProcessSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    endpoint.socketPath = folder / "helper.sock";
    endpoint.helperProgram = folder / "OmbrelithHelper";
    std::ofstream(endpoint.helperProgram) << "#!/bin/sh\n";
    fs::permissions(endpoint.helperProgram, fs::perms(0755));
    endpoint.owner = ::getuid();
    // Generous, so that a busy machine does not turn an answer into a
    // fallback; the test of lateness sets its own.
    endpoint.timeLimit = 20s;
  }

  HelperProcessSource makeSource() {
    auto owned = std::make_unique<LocalSource>();
    local = owned.get();
    return HelperProcessSource(std::move(owned), endpoint);
  }

  // Answers the readings of one process whose pid is the request's number.
  static FakeHelper::Answer numbered() {
    return [](int request) { return encodeSampleReply({reading(1000 + request, "helper")}); };
  }

  const ombrelith::testing::TestFolder scratch;
  const fs::path folder = scratch.path();
  HelperEndpoint endpoint;
  LocalSource* local = nullptr;
};

TEST_F(HelperProcessSourceTest, DisabledReadsLocally) {
  FakeHelper helper(endpoint.socketPath, numbered());
  auto source = makeSource();
  EXPECT_FALSE(source.isEnabled());
  auto readings = source.sample();
  ASSERT_TRUE(readings);
  EXPECT_EQ(readings->front().name, "local");
  EXPECT_EQ(helper.connections(), 0);
}

TEST_F(HelperProcessSourceTest, EnabledUsesTheHelperOverOneConnection) {
  FakeHelper helper(endpoint.socketPath, numbered());
  auto source = makeSource();
  source.setEnabled(true);

  auto first = source.sample();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::vector{reading(1001, "helper")});
  // The skip set is for the local sampler only: the helper's full readings stand.
  auto second = source.sampleSkippingUsage({1001, 1002});
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, std::vector{reading(1002, "helper")});
  EXPECT_EQ(local->calls, 0);
  EXPECT_EQ(helper.connections(), 1);

  // Disabled: the connection is closed and passes read locally.
  source.setEnabled(false);
  EXPECT_EQ(source.sampleSkippingUsage({7})->front().name, "local");
  EXPECT_EQ(local->lastSkipped, (std::set<std::int32_t>{7}));
  for (int i = 0; i < 100 && helper.closedByClient() == 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(helper.closedByClient(), 1);

  // Enabled again: no connection until the next pass.
  source.setEnabled(true);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(helper.connections(), 1);
  EXPECT_EQ(source.sample()->front().pid, 1003);
  EXPECT_EQ(helper.connections(), 2);
}

TEST_F(HelperProcessSourceTest, DriveLogsComeFromTheHelperWhenTheDeviceCannotBeOpened) {
  platform::NvmeHealthLog page{};
  page[5] = 42;  // percent used
  FakeHelper helper(endpoint.socketPath, [&](int) { return encodeSmartReply({{"nvme7", page}}); });
  auto source = std::make_shared<HelperProcessSource>(std::make_unique<LocalSource>(), endpoint);
  EXPECT_FALSE(source->driveLogs()) << "disabled: the helper is not asked";
  EXPECT_EQ(helper.connections(), 0);
  source->setEnabled(true);

  auto logs = source->driveLogs();
  ASSERT_TRUE(logs);
  EXPECT_EQ(*logs, (std::vector<HelperDriveLog>{{"nvme7", page}}));
  EXPECT_EQ(helper.lastRequest(), HelperRequest::smart);

  // No /dev/nvme7 to open here: the reader takes the helper's page, asking
  // once for every controller of the pass.
  const auto read = nvmeLogReadThroughHelper(source);
  EXPECT_EQ(read(platform::NvmeController{"nvme7", "Drive", true}), page);
  EXPECT_FALSE(read(platform::NvmeController{"nvme8", "Other", true}));
  EXPECT_EQ(helper.requests(), 2);
}

TEST_F(HelperProcessSourceTest, FootprintsComeFromWhereThePassReadTheProcesses) {
  FakeHelper helper(endpoint.socketPath, [](int request) -> std::optional<std::string> {
    switch (request) {
      case 2:
        return encodeFootprintReply({4096, std::nullopt});
      case 4:
        return encodeFootprintReply({4096});  // one figure for two pids
      case 5:
        return encodeErrorReply("process table unreadable");
      default:
        return encodeSampleReply({reading(5, "helper")});
    }
  });
  auto source = makeSource();
  source.setEnabled(true);
  const std::vector<std::int32_t> pids{5, 6};
  std::vector<std::optional<std::uint64_t>> bytes;
  const std::vector<std::optional<std::uint64_t>> locally{7, 7};

  ASSERT_EQ(source.sample()->front().name, "helper");
  source.proportionalFootprints(pids, bytes);
  EXPECT_EQ(bytes, (std::vector<std::optional<std::uint64_t>>{4096, std::nullopt}));
  EXPECT_EQ(helper.lastRequest(), HelperRequest::footprints);
  EXPECT_EQ(helper.connections(), 1) << "over the pass's connection";

  // A reply that does not match the request: read locally.
  HelperLog log;
  ASSERT_EQ(source.sample()->front().name, "helper");
  source.proportionalFootprints(pids, bytes);
  EXPECT_EQ(bytes, locally);
  EXPECT_EQ(log.count("Helper sent unreadable data: 1 footprints for 2 pids"), 1u);

  // After a pass the helper could not serve, the helper is not asked.
  ASSERT_EQ(source.sample()->front().name, "local");
  source.proportionalFootprints(pids, bytes);
  EXPECT_EQ(bytes, locally);
  EXPECT_EQ(helper.requests(), 5);
}

TEST_F(HelperProcessSourceTest, RepliesThatAreNotReadingsFallBack) {
  struct Case {
    const char* what;
    std::string reply;
    bool logged;  // "Helper sent unreadable data"
  };
  std::string lacksWakeups = encodeSampleReply({reading(5, "a"), reading(6, "b")});
  lacksWakeups.erase(lacksWakeups.rfind(R"(,"wakeups":0)"), 12);
  const Case cases[] = {
      // The helper could not read the process table: this pass reads locally.
      {"helper failure", encodeErrorReply("process table unreadable"), false},
      {"element without wakeups", lacksWakeups, true},
      {"not JSON", "[{", true},
      {"version text", encodeVersionReply("0.1.0"), true},
  };
  for (const auto& c : cases) {
    HelperLog log;
    FakeHelper helper(endpoint.socketPath, [&](int) { return c.reply; });
    auto source = makeSource();
    source.setEnabled(true);
    auto readings = source.sample();
    ASSERT_TRUE(readings) << c.what;
    EXPECT_EQ(readings->front().name, "local") << c.what;
    EXPECT_EQ(log.count("Helper sent unreadable data: "), c.logged ? 1u : 0u) << c.what;
    // A complete reply keeps the connection in step, so it is kept.
    (void)source.sample();
    EXPECT_EQ(helper.connections(), 1) << c.what;
    EXPECT_EQ(local->calls, 2) << c.what;
  }
}

TEST_F(HelperProcessSourceTest, AnEmptyArrayIsAnAnswer) {
  FakeHelper helper(endpoint.socketPath, [](int) { return std::string("[]"); });
  auto source = makeSource();
  source.setEnabled(true);
  auto readings = source.sample();
  ASSERT_TRUE(readings);
  EXPECT_TRUE(readings->empty());
  EXPECT_EQ(local->calls, 0);
}

TEST_F(HelperProcessSourceTest, ALateReplyIsNeverTakenForTheNextPass) {
  std::atomic<bool> released{false};
  FakeHelper helper(endpoint.socketPath, [&](int request) -> std::optional<std::string> {
    // The first reply comes only once its pass has given up.
    while (request == 1 && !released) std::this_thread::sleep_for(5ms);
    return encodeSampleReply({reading(1000 + request, "helper")});
  });
  endpoint.timeLimit = 2s;
  auto clock = std::make_shared<core::ContinuousClock::time_point>(core::ContinuousClock::now());
  endpoint.now = [clock] { return *clock; };
  auto source = makeSource();
  source.setEnabled(true);
  EXPECT_EQ(source.sample()->front().name, "local");
  released = true;
  // The late connection was dropped: the next pass that tries the helper
  // asks afresh and gets the answer to its own request.
  *clock += 1s;
  EXPECT_EQ(source.sample()->front().pid, 1002);
  EXPECT_EQ(helper.connections(), 2);
}

// A helper that misses the time limit is left alone for 1 s, then 2 s...,
// the passes reading locally meanwhile without waiting; once it answers in
// time it is asked at every pass again. Said once in the log.
TEST_F(HelperProcessSourceTest, AHelperThatMissesTheTimeLimitIsTriedLessOften) {
  HelperLog log;
  std::atomic<int> stalled{3};
  std::atomic<bool> released{false};
  FakeHelper helper(endpoint.socketPath, [&](int request) -> std::optional<std::string> {
    if (request <= stalled)
      while (!released) std::this_thread::sleep_for(5ms);
    return encodeSampleReply({reading(1000 + request, "helper")});
  });
  // Long enough that a pass which waited for the helper is told at once
  // from one that did not, however loaded the machine.
  endpoint.timeLimit = 1s;
  auto clock = std::make_shared<core::ContinuousClock::time_point>(core::ContinuousClock::now());
  endpoint.now = [clock] { return *clock; };
  auto source = makeSource();
  source.setEnabled(true);

  struct Step {
    core::Duration after;  // on the injected clock, since the step before
    bool asksTheHelper;
  } steps[] = {{0s, true},    {900ms, false},  {100ms, true}, {1900ms, false},
               {100ms, true}, {3900ms, false}, {100ms, true}};
  int asked = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    *clock += steps[i].after;
    if (i + 1 == std::size(steps)) released = true;
    const auto started = core::ContinuousClock::now();
    auto read = source.sample();
    ASSERT_TRUE(read);
    asked += steps[i].asksTheHelper;
    EXPECT_EQ(helper.requests(), asked);
    if (!steps[i].asksTheHelper) {
      EXPECT_EQ(read->front().name, "local");
      EXPECT_LT(core::ContinuousClock::now() - started, 700ms) << "waited for a helper left alone";
    }
  }
  EXPECT_EQ(source.sample()->front().name, "helper");
  EXPECT_EQ(log.count("Helper did not answer within 1000 ms"), 1u);
  EXPECT_EQ(log.count("Helper answers in time again"), 1u);
  // Answering in time again starts the waits afresh.
  stalled = 1000;
  released = false;
  *clock += 1h;
  EXPECT_EQ(source.sample()->front().name, "local");
  *clock += 1s;
  const int before = helper.requests();
  released = true;
  EXPECT_EQ(source.sample()->front().name, "helper");
  EXPECT_EQ(helper.requests(), before + 1);
}

TEST_F(HelperProcessSourceTest, AKeptConnectionTheHelperClosedIsReplacedWithinThePass) {
  // The helper drops connections that stay silent too long; this one drops
  // the kept connection as the second request arrives.
  FakeHelper helper(endpoint.socketPath, [](int request) -> std::optional<std::string> {
    if (request == 2) return std::nullopt;
    return encodeSampleReply({reading(1000 + request, "helper")});
  });
  auto source = makeSource();
  source.setEnabled(true);
  EXPECT_EQ(source.sample()->front().pid, 1001);
  EXPECT_EQ(source.sample()->front().pid, 1003);
  EXPECT_EQ(helper.connections(), 2);
  EXPECT_EQ(local->calls, 0);
}

TEST_F(HelperProcessSourceTest, AGoneHelperFallsBackAndIsReachedAgain) {
  HelperLog log;
  auto source = makeSource();
  source.setEnabled(true);
  {
    FakeHelper helper(endpoint.socketPath, numbered());
    EXPECT_EQ(source.sample()->front().pid, 1001);
  }
  // The cached connection is dead and the socket is gone.
  EXPECT_EQ(source.sample()->front().name, "local");
  EXPECT_EQ(source.sample()->front().name, "local");
  EXPECT_EQ(log.count("Helper unreachable: "), 1u);  // once while it lasts

  FakeHelper again(endpoint.socketPath, numbered());
  EXPECT_EQ(source.sample()->front().pid, 1001);
  EXPECT_EQ(local->calls, 2);
}

TEST_F(HelperProcessSourceTest, UntrustedFilesAreNeverConnectedTo) {
  struct Case {
    const char* what;
    std::function<void(HelperEndpoint&)> change;
  };
  const Case cases[] = {
      {"socket of another owner", [](HelperEndpoint& e) { e.owner = ::getuid() + 1; }},
      {"group-writable program", [](HelperEndpoint& e) { fs::permissions(e.helperProgram, fs::perms(0775)); }},
      {"world-writable program", [](HelperEndpoint& e) { fs::permissions(e.helperProgram, fs::perms(0757)); }},
      {"program behind a link",
       [this](HelperEndpoint& e) {
         fs::create_symlink(e.helperProgram, folder / "link");
         e.helperProgram = folder / "link";
       }},
      {"no program", [this](HelperEndpoint& e) { e.helperProgram = folder / "missing"; }},
      {"program is a folder", [this](HelperEndpoint& e) { e.helperProgram = folder; }},
  };
  FakeHelper helper(endpoint.socketPath, numbered());
  const auto trusted = endpoint;
  EXPECT_TRUE(checkHelperFiles(trusted));
  for (const auto& c : cases) {
    endpoint = trusted;
    fs::permissions(endpoint.helperProgram, fs::perms(0755));
    c.change(endpoint);
    EXPECT_FALSE(checkHelperFiles(endpoint)) << c.what;
    auto source = makeSource();
    source.setEnabled(true);
    EXPECT_EQ(source.sample()->front().name, "local") << c.what;
    fs::remove(folder / "link");
  }
  EXPECT_EQ(helper.connections(), 0);

  // A regular file where the socket should be.
  endpoint = trusted;
  fs::permissions(endpoint.helperProgram, fs::perms(0755));
  endpoint.socketPath = endpoint.helperProgram;
  EXPECT_FALSE(checkHelperFiles(endpoint));
}

}  // namespace helper_process_source_tests
}  // namespace ombrelith::sampling

// The helper program itself, started from the build tree on a socket in a
// temporary folder, with this test program as the allowed client.

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OmbrelithHelper/TaskIterator.h"
#include "Platform/ChildProcess.h"
#include "Sampling/HelperContract.h"
#include "Sampling/HelperProcessSource.h"
#include "Sampling/HelperSocket.h"
#include "Testing/TestFolder.h"

namespace ombrelith::helper {
namespace helper_program_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using core::UniqueFd;
using sampling::HelperReplyError;
using sampling::HelperRequest;

const fs::path helperProgram = OMBRELITH_HELPER_PROGRAM;

fs::path self() { return fs::read_symlink("/proc/self/exe"); }

// One run of a program in the background, ended by the test or by a time limit.
class Background {
 public:
  Background(fs::path program, std::vector<std::string> arguments) {
    thread_ = std::thread([this, program = std::move(program), arguments = std::move(arguments)] {
      platform::ChildRequest request;
      request.path = program;
      request.arguments = arguments;
      request.timeout = 60s;
      request.mergeErrors = true;
      request.started = [this](pid_t pid) { pid_ = pid; };
      auto result = platform::runChild(request);
      if (result) result_ = *result;
      done_ = true;
    });
  }
  ~Background() {
    signal(SIGKILL);
    if (thread_.joinable()) thread_.join();
  }

  void signal(int number) {
    if (!done_ && pid_ > 0) ::kill(pid_, number);
  }
  bool done() const { return done_; }

  // Stops the program and waits until the kernel has stopped every thread
  // of it: a SIGSTOP lands asynchronously, and a thread running on another
  // core can still answer a request sent meanwhile.
  void stop() {
    signal(SIGSTOP);
    const auto stopped = [this] {
      std::error_code error;
      for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_.load()) + "/task", error)) {
        std::ifstream stat(task.path() / "stat");
        const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto end = line.rfind(')');
        if (end == std::string::npos || end + 2 >= line.size() || line[end + 2] != 'T') return false;
      }
      return !error;
    };
    for (int i = 0; i < 500 && !done_ && pid_ > 0 && !stopped(); ++i) std::this_thread::sleep_for(10ms);
  }

  // The exit status once the program has ended.
  std::optional<int> wait() {
    if (thread_.joinable()) thread_.join();
    if (!result_ || result_->ending != platform::ChildResult::Ending::exited) return std::nullopt;
    return result_->exitCode;
  }

  // What it wrote to standard output and standard error, once it has ended.
  std::string output() {
    if (thread_.joinable()) thread_.join();
    return result_ ? result_->output : std::string();
  }

 private:
  std::thread thread_;
  std::atomic<pid_t> pid_{0};
  std::atomic<bool> done_{false};
  std::optional<platform::ChildResult> result_;
};

// The app's own sampler: one process named "local".
class LocalSource final : public core::ProcessSource {
 public:
  std::expected<std::vector<core::ProcessReading>, core::SamplingError> sample() override {
    return std::vector{core::ProcessReading{1, 0, 0, "local", std::nullopt, {}, {}, 0, 0, 0, 0, false, 0}};
  }
};

class HelperProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    socket = folder / "helper.sock";
    stranger = folder / "Ombrelith";
    std::ofstream(stranger) << "#!/bin/sh\n";
    fs::permissions(stranger, fs::perms(0755));
  }

  std::vector<std::string> arguments(const fs::path& allowed) const {
    return {"--socket", socket.native(), "--allowed-program", allowed.native(), "--group", std::to_string(::getgid())};
  }

  // Starts the helper and waits for its socket.
  std::unique_ptr<Background> start(const fs::path& allowed) {
    auto run = std::make_unique<Background>(helperProgram, arguments(allowed));
    waitForSocket(*run);
    return run;
  }

  void waitForSocket(const Background& run) const {
    for (int i = 0; i < 1000 && !run.done() && !fs::exists(socket); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(fs::exists(socket)) << "the helper did not start listening";
  }

  // The app's source; a generous time limit unless a test measures it, so
  // that a busy machine does not turn a served pass into a fallback.
  sampling::HelperProcessSource client(core::Duration timeLimit = 20s) const {
    return sampling::HelperProcessSource(std::make_unique<LocalSource>(),
                                         {socket, helperProgram, ::getuid(), timeLimit});
  }

  // Whether the helper serves one of a few passes (each may fall back when
  // the machine is too busy to answer within the source's limit).
  static bool servesSoon(sampling::HelperProcessSource& source) {
    for (int pass = 0; pass < 10; ++pass)
      if (source.sample()->front().name != "local") return true;
    return false;
  }

  // One request over a new connection: the reply line, then whether the
  // helper kept the connection open afterwards.
  struct Exchange {
    std::string reply;
    bool closedAfter = false;
  };
  Exchange ask(HelperRequest request) const {
    const auto deadline = core::ContinuousClock::now() + 20s;
    auto fd = sampling::connectHelperSocket(socket, deadline);
    EXPECT_TRUE(fd) << fd.error().describe();
    if (!fd) return {};
    EXPECT_TRUE(sampling::writeAll(fd->get(), sampling::encodeRequest(request) + "\n", deadline));
    sampling::LineReader reader(fd->get());
    auto line = reader.next(sampling::HelperIdentity::maxReplyBytes, deadline);
    EXPECT_TRUE(line) << line.error().describe();
    auto after = reader.next(sampling::HelperIdentity::maxReplyBytes, core::ContinuousClock::now() + 200ms);
    return {line.value_or(""), !after && after.error().kind == sampling::HelperIOError::Kind::closed};
  }

  const ombrelith::testing::TestFolder scratch;
  const fs::path folder = scratch.path();
  fs::path socket;
  fs::path stranger;  // a program that is not this test
};

TEST_F(HelperProgram, AnswersTheAllowedProgram) {
  auto helper = start(self());

  struct stat made {};
  ASSERT_EQ(::lstat(socket.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 07777, 0660u);
  EXPECT_EQ(made.st_gid, ::getgid());

  auto exchange = ask(HelperRequest::sample);
  auto readings = sampling::decodeSampleReply(exchange.reply);
  ASSERT_TRUE(readings) << readings.error().describe();
  EXPECT_FALSE(exchange.closedAfter);
  auto mine = std::find_if(readings->begin(), readings->end(), [](const auto& r) { return r.pid == ::getpid(); });
  ASSERT_NE(mine, readings->end());
  EXPECT_EQ(mine->executablePath, self().native());
  EXPECT_TRUE(mine->isComplete);

  auto version = sampling::decodeVersionReply(ask(HelperRequest::version).reply);
  ASSERT_TRUE(version);
  EXPECT_FALSE(version->empty());

  // The app's source takes the helper's readings.
  auto source = client();
  source.setEnabled(true);
  auto sampled = source.sample();
  ASSERT_TRUE(sampled);
  EXPECT_GT(sampled->size(), 1u);
  EXPECT_TRUE(std::none_of(sampled->begin(), sampled->end(), [](const auto& r) { return r.name == "local"; }));

  // Stopped by systemd (SIGTERM): exits cleanly and removes its socket.
  source.setEnabled(false);
  helper->signal(SIGTERM);
  EXPECT_EQ(helper->wait(), 0);
  EXPECT_FALSE(fs::exists(socket));
}

// The capabilities its unit leaves it (the unit's CapabilityBoundingSet), in
// setpriv's form.
std::string unitBoundingSet() {
  const auto module = fs::path(OMBRELITH_FIXTURES_DIR).parent_path().parent_path();
  std::ifstream unit(module / "systemd" / "app.ombrelith.helper.service.in");
  std::string line, set = "-all";
  const std::string key = "CapabilityBoundingSet=";
  while (std::getline(unit, line)) {
    if (!line.starts_with(key)) continue;
    std::istringstream names(line.substr(key.size()));
    for (std::string name; names >> name;) {
      if (!name.starts_with("CAP_")) continue;
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
      set += ",+" + name.substr(4);
    }
  }
  return set;
}

// With no more than its unit gives it (no CAP_KILL among them), the helper
// checks its task reader's first reading, ends the children it checked it
// against, and serves.
TEST_F(HelperProgram, WithItsUnitsCapabilitiesItServesThroughTheTaskIterator) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to load the task reader";
  if (!fs::exists("/sys/kernel/btf/vmlinux") || !mayLoadTaskIterator())
    GTEST_SKIP() << "the task reader cannot load here (no BTF, or no CAP_BPF and CAP_PERFMON)";
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  const auto bounding = unitBoundingSet();
  ASSERT_NE(bounding, "-all") << "the unit names no capabilities";
  ASSERT_EQ(bounding.find("+kill"), std::string::npos) << "the case is one without CAP_KILL";

  std::vector<std::string> wrapped{"--bounding-set=" + bounding, "--no-new-privs", "--", helperProgram.native()};
  for (auto& argument : arguments(self())) wrapped.push_back(argument);
  Background helper(setpriv, wrapped);
  for (int i = 0; i < 3000 && !helper.done() && !fs::exists(socket); ++i) std::this_thread::sleep_for(5ms);
  const bool listening = fs::exists(socket);
  auto source = client();
  source.setEnabled(true);
  EXPECT_TRUE(listening && servesSoon(source)) << "the helper did not serve within 15 s";
  source.setEnabled(false);
  helper.signal(SIGTERM);
  const auto output = helper.output();
  EXPECT_NE(output.find("Reading processes through the kernel's task iterator"), std::string::npos) << output;
}

TEST_F(HelperProgram, RefusesAnotherProgram) {
  auto helper = start(stranger);

  auto exchange = ask(HelperRequest::sample);
  auto reply = sampling::decodeSampleReply(exchange.reply);
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error(), (HelperReplyError{HelperReplyError::Kind::helperFailed, "not allowed"}));
  EXPECT_TRUE(exchange.closedAfter);

  auto source = client();
  source.setEnabled(true);
  EXPECT_EQ(source.sample()->front().name, "local");
}

TEST_F(HelperProgram, TheClientFallsBackWithinOneSecondWhenTheHelperIsGone) {
  auto helper = start(self());
  auto source = client();
  source.setEnabled(true);
  ASSERT_TRUE(servesSoon(source));

  helper->signal(SIGKILL);
  helper->wait();
  ASSERT_TRUE(fs::exists(socket));  // left behind, with nobody listening
  for (int pass = 0; pass < 2; ++pass) {
    const auto began = std::chrono::steady_clock::now();
    auto readings = source.sample();
    const auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(readings);
    EXPECT_EQ(readings->front().name, "local");
    EXPECT_LT(took, 1s) << "pass " << pass;
  }
}

TEST_F(HelperProgram, TheClientFallsBackWhenTheHelperDoesNotAnswer) {
  auto helper = start(self());
  auto source = client(1s);
  source.setEnabled(true);
  ASSERT_TRUE(servesSoon(source));

  helper->stop();
  const auto began = std::chrono::steady_clock::now();
  auto readings = source.sample();
  const auto took = std::chrono::steady_clock::now() - began;
  helper->signal(SIGCONT);
  ASSERT_TRUE(readings);
  EXPECT_EQ(readings->front().name, "local");
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 10s);

  // Until it is tried again (a second later) the passes read locally
  // without waiting for it; then a pass reconnects and is served.
  const auto next = std::chrono::steady_clock::now();
  EXPECT_EQ(source.sample()->front().name, "local");
  EXPECT_LT(std::chrono::steady_clock::now() - next, 900ms) << "waited for the helper it leaves alone";
  bool served = false;
  for (int pass = 0; pass < 100 && !served; ++pass) {
    served = source.sample()->front().name != "local";
    if (!served) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(served);
  helper->signal(SIGTERM);
  EXPECT_EQ(helper->wait(), 0);
}

TEST_F(HelperProgram, ServesTheSocketSystemdPasses) {
  const fs::path activate = "/usr/bin/systemd-socket-activate";
  if (!fs::exists(activate)) GTEST_SKIP() << "systemd-socket-activate is not installed";
  std::vector<std::string> args{
      "-l",      socket.native(),           helperProgram.native(), "--allowed-program", self().native(),
      "--group", std::to_string(::getgid())};
  Background helper(activate, args);
  waitForSocket(helper);
  // systemd-socket-activate binds before it listens: wait until it takes connections.
  for (int i = 0; i < 1000 && !sampling::connectHelperSocket(socket, core::ContinuousClock::now() + 1s); ++i)
    std::this_thread::sleep_for(5ms);
  auto readings = sampling::decodeSampleReply(ask(HelperRequest::sample).reply);
  ASSERT_TRUE(readings) << readings.error().describe();
  EXPECT_FALSE(readings->empty());
  helper.signal(SIGTERM);
  EXPECT_EQ(helper.wait(), 0);
}

TEST_F(HelperProgram, RefusesToServeUnsafely) {
  const fs::path writable = folder / "Writable";
  std::ofstream(writable) << "#!/bin/sh\n";
  fs::permissions(writable, fs::perms(0777));
  std::ofstream(folder / "file") << "not a socket";
  const std::string group = std::to_string(::getgid());
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"allowed program writable by all",
       {"--socket", socket.native(), "--allowed-program", writable.native(), "--group", group}},
      {"no such group",
       {"--socket", socket.native(), "--allowed-program", self().native(), "--group", "no-such-ombrelith"}},
      {"no socket at all", {"--allowed-program", self().native(), "--group", group}},
      {"a file where the socket goes",
       {"--socket", (folder / "file").native(), "--allowed-program", self().native(), "--group", group}},
      {"unknown argument", {"--socket", socket.native(), "--verbose"}},
  };
  for (const auto& c : cases) {
    Background helper(helperProgram, c.arguments);
    EXPECT_EQ(helper.wait(), 1) << c.what;
    EXPECT_FALSE(fs::exists(socket)) << c.what;
  }
  EXPECT_TRUE(fs::is_regular_file(folder / "file"));
}

// Another user, in a child process that gives up root: the socket's mode keeps
// it out, and were the mode wrong, the helper's own check still refuses it.
TEST_F(HelperProgram, RefusesUsersOutsideItsGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  fs::permissions(folder, fs::perms(0755));
  auto helper = start(self());

  // Connects and asks as uid/gid 65534; writes what happened to `out`.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  const std::string request = sampling::encodeRequest(HelperRequest::sample) + "\n";
  auto askAsNobody = [&]() -> std::string {
    int out[2];
    if (::pipe(out) != 0) return "pipe failed";
    UniqueFd reading(out[0]), writing(out[1]);
    pid_t child = ::fork();
    if (child == 0) {
      reading.reset();
      // The helper may close before the request is written.
      ::signal(SIGPIPE, SIG_IGN);
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const char refused[] = "connect refused";
        (void)!::write(writing.get(), refused, sizeof(refused) - 1);
        ::_exit(0);
      }
      (void)!::write(fd, request.data(), request.size());
      char buffer[256];
      ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n > 0) (void)!::write(writing.get(), buffer, static_cast<std::size_t>(n));
      ::_exit(0);
    }
    writing.reset();
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(reading.get(), buffer, sizeof(buffer))) > 0;)
      said.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(child, &status, 0);
    return said;
  };

  EXPECT_EQ(askAsNobody(), "connect refused");
  fs::permissions(socket, fs::perms(0666));
  EXPECT_EQ(askAsNobody(), sampling::encodeErrorReply("not allowed") + "\n");
}

}  // namespace helper_program_tests
}  // namespace ombrelith::helper

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OmbrelithHelper/PeerCheck.h"
#include "Sampling/HelperSocket.h"
#include "Testing/TestFolder.h"

namespace ombrelith::helper {
namespace peer_check_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using core::UniqueFd;

class PeerCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::permissions(folder, fs::perms(0755));
    other = folder / "Ombrelith";
    std::ofstream(other) << "#!/bin/sh\n";
    fs::permissions(other, fs::perms(0755));

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    mine.reset(ends[0]);
    theirs.reset(ends[1]);
  }

  // The peer of a socket pair is this very test program.
  PeerPolicy policy(fs::path allowed) const { return {std::move(allowed), ::getgid(), "/proc"}; }
  static fs::path self() { return fs::read_symlink("/proc/self/exe"); }

  const ombrelith::testing::TestFolder scratch;
  const fs::path folder = scratch.path();
  fs::path other;
  UniqueFd mine;
  UniqueFd theirs;
};

TEST_F(PeerCheckTest, TheAllowedProgramPasses) {
  const auto now = core::ContinuousClock::now();
  for (auto check : {&checkPeer, &checkPeerByPID}) {
    auto peer = check(mine.get(), policy(self()), now);
    ASSERT_TRUE(peer) << peer.error();
    EXPECT_EQ(peer->pid, ::getpid());
    EXPECT_EQ(peer->uid, ::getuid());
    EXPECT_EQ(peer->program, self().native());
  }
}

TEST_F(PeerCheckTest, AnotherProgramIsRefused) {
  const auto now = core::ContinuousClock::now();
  for (auto check : {&checkPeer, &checkPeerByPID}) {
    auto peer = check(mine.get(), policy(other), now);
    ASSERT_FALSE(peer);
    EXPECT_NE(peer.error().find("not the allowed program"), std::string::npos) << peer.error();
  }
  // The file is compared, not the name: a link to the program passes, a
  // missing file does not. (At start the allowed program must not be a link.)
  fs::create_symlink(self(), folder / "link");
  EXPECT_TRUE(checkPeer(mine.get(), policy(folder / "link"), now));
  EXPECT_FALSE(checkPeer(mine.get(), policy(folder / "missing"), now));
}

TEST_F(PeerCheckTest, WithoutAPeerPidfdASuccessorIsRefused) {
  // A process that started after the connection was accepted cannot be the
  // one that connected: its pid was handed out again.
  const auto longAgo = core::ContinuousClock::time_point{} + 1s;
  auto peer = checkPeerByPID(mine.get(), policy(self()), longAgo);
  ASSERT_FALSE(peer);
  EXPECT_NE(peer.error().find("started after the connection"), std::string::npos) << peer.error();
}

// The program is read when the check runs: a process that connects running
// something else and then execs the allowed program passes. This is why the
// group, not the program, is what keeps users out.
TEST_F(PeerCheckTest, AProcessThatExecsTheAllowedProgramAfterConnectingPasses) {
  const fs::path sleep = fs::canonical("/bin/sleep");
  const fs::path socket = folder / "check.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener.get(), 1), 0);

  const char* const arguments[] = {"sleep", "30", nullptr};
  const pid_t child = ::fork();
  if (child == 0) {
    // Connected while running this test program; the descriptor survives the exec.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) ::_exit(2);
    ::execv(sleep.c_str(), const_cast<char* const*>(arguments));
    ::_exit(3);
  }
  ASSERT_GT(child, 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } reap{child};
  UniqueFd connection(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  const auto acceptedAt = core::ContinuousClock::now();
  std::error_code error;
  for (int i = 0; i < 2000 && fs::read_symlink(fs::path("/proc") / std::to_string(child) / "exe", error) != sleep; ++i)
    std::this_thread::sleep_for(5ms);

  for (auto check : {&checkPeer, &checkPeerByPID}) {
    auto peer = check(connection.get(), policy(sleep), acceptedAt);
    ASSERT_TRUE(peer) << peer.error();
    EXPECT_EQ(peer->pid, child);
  }
}

TEST_F(PeerCheckTest, UsersOutsideTheGroupAreRefused) {
  auto elsewhere = policy(self());
  elsewhere.allowedGroup = ::getgid() + 1;
  auto peer = checkPeer(mine.get(), elsewhere, core::ContinuousClock::now());
  if (::getuid() == 0) {
    EXPECT_TRUE(peer) << "root is always let in";
  } else {
    ASSERT_FALSE(peer);
    EXPECT_NE(peer.error().find("is not in group"), std::string::npos) << peer.error();
  }
}

TEST_F(PeerCheckTest, AllowedProgramMustBeSafeFromOthers) {
  EXPECT_TRUE(checkAllowedProgram(other, ::geteuid()));

  struct Case {
    const char* what;
    std::function<fs::path()> make;
  };
  const Case cases[] = {
      {"relative", [] { return fs::path("Ombrelith"); }},
      {"missing", [this] { return folder / "missing"; }},
      {"a folder", [this] { return folder; }},
      {"a link", [this] {
         fs::create_symlink(other, folder / "link");
         return folder / "link";
       }},
      {"group-writable", [this] {
         fs::permissions(other, fs::perms(0775));
         return other;
       }},
      {"in a world-writable folder", [this] {
         fs::permissions(folder, fs::perms(0777));
         return other;
       }},
  };
  for (const auto& c : cases) {
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(other, fs::perms(0755));
    fs::remove(folder / "link");
    EXPECT_FALSE(checkAllowedProgram(c.make(), ::geteuid())) << c.what;
  }
  fs::permissions(folder, fs::perms(0755));
  fs::permissions(other, fs::perms(0755));
  // Owned by someone who is neither root nor the helper.
  if (::geteuid() != 0) {
    EXPECT_FALSE(checkAllowedProgram(other, ::geteuid() + 1));
  }
}

TEST(ResolveGroup, NamesAndNumbers) {
  EXPECT_EQ(resolveGroup("root"), gid_t{0});
  EXPECT_EQ(resolveGroup("0"), gid_t{0});
  EXPECT_EQ(resolveGroup("4321"), gid_t{4321});
  for (const char* bad : {"", "no-such-group-ombrelith", "99999999999", "4294967295"}) EXPECT_FALSE(resolveGroup(bad)) << bad;
}

}  // namespace peer_check_tests
}  // namespace ombrelith::helper

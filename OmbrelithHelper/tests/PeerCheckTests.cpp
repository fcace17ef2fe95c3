#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/socket.h>
#include <unistd.h>

#include "OmbrelithHelper/PeerCheck.h"
#include "Sampling/HelperSocket.h"

namespace ombrelith::helper {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using sampling::UniqueFd;

class PeerCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ombrelith-peer-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder = pattern;
    fs::permissions(folder, fs::perms(0755));
    other = folder / "Ombrelith";
    std::ofstream(other) << "#!/bin/sh\n";
    fs::permissions(other, fs::perms(0755));

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    mine.reset(ends[0]);
    theirs.reset(ends[1]);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The peer of a socket pair is this very test program.
  PeerPolicy policy(fs::path allowed) const { return {std::move(allowed), ::getgid(), "/proc"}; }
  static fs::path self() { return fs::read_symlink("/proc/self/exe"); }

  fs::path folder;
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

}  // namespace
}  // namespace ombrelith::helper

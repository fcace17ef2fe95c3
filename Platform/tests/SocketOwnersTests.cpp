#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/ProcessStart.h"
#include "Platform/SocketOwners.h"
#include "Testing/Fixtures.h"

namespace ombrelith::platform {
namespace socket_owners_tests {

using ombrelith::testing::fixtures;
const SystemRoots sockets = SystemRoots::under(fixtures / "sockets");

TEST(SocketOwners, InodeOnlyFromWellFormedSocketLinks) {
  struct Case {
    const char* target;
    std::optional<std::uint64_t> inode;
  } cases[] = {
      {"socket:[12345]", 12345},
      {"socket:[0]", std::nullopt},
      {"socket:[]", std::nullopt},
      {"socket:[abc]", std::nullopt},
      {"socket:[12", std::nullopt},
      {"socket:[12]x", std::nullopt},
      {"pipe:[12345]", std::nullopt},
      {"/dev/null", std::nullopt},
      {"anon_inode:[eventfd]", std::nullopt},
      {"socket:[-5]", std::nullopt},
      {"socket:[18446744073709551616]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(socketInode(c.target), c.inode) << c.target;
}

TEST(SocketOwners, MapsTheUsersSocketsToTheirProcesses) {
  // 5002 is held by 100 and 200 (inherited across fork): counted once, for 100.
  // 300 belongs to root; 400 has no readable descriptors; 500 vanished while
  // it was read; "net" and "self" are no processes.
  std::unordered_map<std::uint64_t, SocketOwner> expected{{5001, {100, 250}}, {5002, {100, 250}}, {5003, {200, 900}}};
  EXPECT_EQ(socketOwners(1000, sockets), expected);

  expected.emplace(5004, SocketOwner{300, 40});
  EXPECT_EQ(socketOwners(std::nullopt, sockets), expected);

  EXPECT_TRUE(socketOwners(4242, sockets).empty());
  EXPECT_TRUE(socketOwners(std::nullopt, SystemRoots::under(fixtures / "absent")).empty());

  // Among a few processes only: 5002 goes to 200 when 100 is not looked at;
  // root's 300 is skipped for the user, and pids that are gone or no pids
  // are passed over.
  const pid_t among[] = {200, 300, 500, 999, 0, -1};
  EXPECT_EQ(socketOwnersAmong(among, 1000, sockets),
            (std::unordered_map<std::uint64_t, SocketOwner>{{5002, {200, 900}}, {5003, {200, 900}}}));
  EXPECT_EQ(socketOwnersAmong(among, std::nullopt, sockets).size(), 3u);
  EXPECT_TRUE(socketOwnersAmong({}, std::nullopt, sockets).empty());
}

TEST(ProcessStart, ReadsTheStartAfterTheLastParenthesis) {
  EXPECT_EQ(processStartTicks(100, sockets), 250u);  // its name is "web) (x"
  EXPECT_EQ(processStartTicks(200, sockets), 900u);
  for (pid_t bad : {500, 600, 700, 999, 0, -1}) EXPECT_EQ(processStartTicks(bad, sockets), std::nullopt) << bad;

  const double perSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
  auto start = processStartTime(100, sockets);
  ASSERT_TRUE(start);
  EXPECT_DOUBLE_EQ(core::ReferenceClock::toUnixSeconds(*start), 1797400000.0 + 250.0 / perSecond);
}

TEST(SocketOwners, ThisProcessOwnsTheSocketItOpened) {
  core::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(fd);
  struct stat info {};
  ASSERT_EQ(::fstat(fd.get(), &info), 0);
  auto owners = socketOwners(::getuid());
  auto it = owners.find(info.st_ino);
  ASSERT_NE(it, owners.end());
  EXPECT_EQ(it->second.pid, ::getpid());
  EXPECT_EQ(it->second.startTicks, processStartTicks(::getpid()));
}

}  // namespace socket_owners_tests
}  // namespace ombrelith::platform

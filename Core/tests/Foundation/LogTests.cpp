/*
 * Checks that logging goes to the journal when its socket exists and to standard error otherwise,
 * and that loggers are shared by name.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Core/Foundation/Log.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace log_tests {

TEST(Log, JournalWhenItsSocketIsThereElseStandardError) {
  testing::TestFolder folder;
  chooseLogTarget(folder / "missing-socket");
  EXPECT_EQ(logTarget(), LogTarget::standardError);

  auto socketPath = folder / "journal.socket";
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  chooseLogTarget(socketPath);
  EXPECT_EQ(logTarget(), LogTarget::journal);
  ::close(fd);
  // The target is shared by the whole process, so it is set back for the tests that follow.
  chooseLogTarget(folder / "missing-socket");
}

TEST(Log, LoggersAreNamedByAreaAndReused) {
  auto a = logger("sampling", "executor");
  EXPECT_EQ(a->name(), "app.ombrelith.sampling");
  EXPECT_EQ(a, logger("sampling", "executor"));
  // The second name is not part of name(), but it does tell loggers apart.
  EXPECT_NE(a, logger("sampling", "cpu"));

  LogOnce once;
  EXPECT_TRUE(once());
  EXPECT_FALSE(once());
  EXPECT_FALSE(once());
}

}  // namespace log_tests
}  // namespace ombrelith::core

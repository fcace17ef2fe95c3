#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "OmbrelithHelper/ListeningSocket.h"
#include "Sampling/HelperSocket.h"
#include "Testing/TestFolder.h"

namespace ombrelith::helper {
namespace listening_socket_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Clients wait for the socket file and connect as soon as it is there: it
// must not appear before the socket listens with its final mode.
TEST(HelperOwnSocket, TheFileAppearsOnlyWhenReady) {
  testing::TestFolder folder;
  const fs::path path = folder / "helper.sock";
  for (int round = 0; round < 500; ++round) {
    std::atomic<bool> stop{false};
    bool seen = false;
    bool connected = false;
    unsigned mode = 0;
    std::thread watcher([&] {
      struct stat file{};
      while (!stop && ::lstat(path.c_str(), &file) != 0) {
      }
      if (stop) return;
      seen = true;
      mode = file.st_mode & 07777;
      connected = sampling::connectHelperSocket(path, core::ContinuousClock::now() + 5s).has_value();
    });
    auto socket = OwnSocket::listenAt(path, ::getgid());
    if (!socket) stop = true;
    watcher.join();  // the socket is still open here
    ASSERT_TRUE(socket) << socket.error();
    ASSERT_TRUE(seen) << "round " << round;
    ASSERT_TRUE(connected) << "round " << round;
    ASSERT_EQ(mode, 0660u) << "round " << round;
  }
  // Nothing is left behind beside the socket.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

}  // namespace listening_socket_tests
}  // namespace ombrelith::helper

/*
 * Checks how SingleInstance picks its private folder, claims or hands over a launch, and reports a
 * held lock, all on real files and sockets in a temporary folder. Most tests first get a folder
 * from runtimeFolder, then build one or more SingleInstance objects on it to play the running app
 * and a later launch. The running one is served by this thread's Qt event loop, so a test that
 * awaits a hand-over has to keep pumping events while the other launch works on its own thread.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <functional>
#include <future>
#include <iostream>
#include <thread>

#include "Ombrelith/SingleInstance.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace single_instance_tests {

// Runs this thread's events until the condition holds or five seconds have passed. It returns the
// same way in both cases, so callers check the outcome themselves afterwards.
void pumpInstanceUntil(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(5000);
  while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Answers only XDG_RUNTIME_DIR, with the test's folder, so the machine's own environment has no
// part in the choice. On failure it records the error and returns an empty path, and the calling
// test goes on.
std::filesystem::path instanceFolder(const testing::TestFolder& folder) {
  const auto runtime = folder.path().string();
  const auto made = SingleInstance::runtimeFolder([&](std::string_view key) -> std::optional<std::string> {
    if (key == "XDG_RUNTIME_DIR") return runtime;
    return std::nullopt;
  });
  EXPECT_TRUE(made);
  return made ? *made : std::filesystem::path();
}

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheRunningOne) {
  testing::TestFolder folder;
  const auto runtime = instanceFolder(folder);
  struct stat info {};
  ASSERT_EQ(::stat(runtime.c_str(), &info), 0);
  // The mask drops the file type bits from st_mode, leaving the permissions: 0700 lets in the
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // Declared before the instance whose callback refers to it, so it outlives that instance.
  std::vector<HandOff> received;
  SingleInstance first(runtime, [&](HandOff handOff) { received.push_back(std::move(handOff)); });
  ASSERT_EQ(first.claim({"/", {}}), SingleInstance::Claim::primary) << first.problem();
  ASSERT_EQ(::stat(first.socketPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // The later launch blocks while it hands over, so it runs on its own
  // thread while this one serves.
  const HandOff sent{"/home/ada", {"ombrelith://control/your-day?token=T", "--background"}};
  auto later = std::async(std::launch::async, [&] {
    SingleInstance second(runtime, nullptr);
    return second.claim(sent);
  });
  // A zero wait only polls the future. Calling get() here at once would block this thread, and
  // with it the event loop that has to serve the hand-over.
  pumpInstanceUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  pumpInstanceUntil([&] { return !received.empty(); });
  EXPECT_EQ(later.get(), SingleInstance::Claim::handedOff);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], sent);
}

// Whether the app runs is read from the kernel's lock table, never by
// taking the lock, so a launch at that moment is never turned away.
TEST(SingleInstance, WhetherTheLockIsHeldIsReadWithoutTakingIt) {
  testing::TestFolder folder;
  const auto runtime = instanceFolder(folder);
  EXPECT_FALSE(SingleInstance::isHeld(runtime)) << "never started: no lock file";
  {
    // The inner scope ends the running instance, and its lock with it, before the folder is
    // checked again below.
    SingleInstance running(runtime, nullptr);
    ASSERT_EQ(running.acquire(), SingleInstance::Lock::acquired);
    EXPECT_TRUE(SingleInstance::isHeld(runtime));
    // The check took nothing: the lock is still the running one's alone.
    SingleInstance later(runtime, nullptr);
    EXPECT_EQ(later.acquire(), SingleInstance::Lock::heldElsewhere);
  }
  EXPECT_FALSE(SingleInstance::isHeld(runtime)) << "quit: the lock file stays, unlocked";
  // The second argument names the table to read. The lock was just seen to be free, so true here
  // comes from the missing table alone: in doubt, the app counts as running.
  EXPECT_TRUE(SingleInstance::isHeld(runtime, folder / "no-such-table")) << "an unreadable table tells nothing";
}

TEST(SingleInstance, AMalformedClientIsRefusedAndTheServerGoesOn) {
  testing::TestFolder folder;
  const auto runtime = instanceFolder(folder);
  std::vector<HandOff> received;
  SingleInstance first(runtime, [&](HandOff handOff) { received.push_back(std::move(handOff)); });
  ASSERT_EQ(first.claim({"/", {}}), SingleInstance::Claim::primary);

  QLocalSocket rogue;
  rogue.connectToServer(QString::fromStdString(first.socketPath().string()));
  ASSERT_TRUE(rogue.waitForConnected(2000));
  rogue.write("GET / HTTP/1.1\r\n\r\n");
  pumpInstanceUntil([&] { return rogue.state() == QLocalSocket::UnconnectedState; });
  EXPECT_EQ(rogue.state(), QLocalSocket::UnconnectedState);
  EXPECT_EQ(rogue.bytesAvailable(), 0);

  auto later = std::async(std::launch::async, [&] { return SingleInstance(runtime, nullptr).claim({"/", {}}); });
  pumpInstanceUntil([&] { return !received.empty(); });
  EXPECT_EQ(later.get(), SingleInstance::Claim::handedOff);
  // Exactly one hand-off, the later launch's: the rogue's bytes never reached the callback.
  EXPECT_EQ(received.size(), 1u);
}

TEST(SingleInstance, WithoutARuntimeFolderItUsesAPrivateOneInTheUsersCache) {
  testing::TestFolder folder;
  const auto cache = folder / "cache";
  // XDG_RUNTIME_DIR gets no answer, which forces the fallback to the cache.
  const auto env = [&](std::string_view key) -> std::optional<std::string> {
    if (key == "XDG_CACHE_HOME") return cache.string();
    if (key == "HOME") return folder.path().string();
    return std::nullopt;
  };
  const auto made = SingleInstance::runtimeFolder(env);
  ASSERT_TRUE(made) << made.error().why;
  EXPECT_EQ(made->parent_path(), cache / "Ombrelith");
  EXPECT_TRUE(made->filename().string().starts_with("instance-")) << *made;
  struct stat info {};
  // lstat does not follow links, so a link put in the folder's place would not pass with its
  // target's mode.
  ASSERT_EQ(::lstat(made->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(SingleInstance::runtimeFolder(env), made) << "found again on the next launch";
}

TEST(SingleInstance, AFolderThatIsNotPrivateToTheUserIsRefusedAsUnsafe) {
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path&)> make;  // false: cannot be made here
  };
  const Case cases[] = {
      {"others can enter",
       [](const std::filesystem::path& at) {
         // mkdir's mode is narrowed by the umask: under 077, 0755 would become 0700, the very mode
         // that is accepted. chmod sets it exactly.
         return ::mkdir(at.c_str(), 0755) == 0 && ::chmod(at.c_str(), 0755) == 0;
       }},
      {"another user's",
       [](const std::filesystem::path& at) {
         // Giving a folder away takes root, so for other users this stops before making anything
         // and the case is skipped.
         return ::geteuid() == 0 && ::mkdir(at.c_str(), 0700) == 0 && ::chown(at.c_str(), 65534, 65534) == 0;
       }},
      {"a link to a private folder",
       [](const std::filesystem::path& at) {
         // The target is itself 0700, so the link is the only thing left to refuse.
         const auto target = at.parent_path() / "elsewhere";
         return ::mkdir(target.c_str(), 0700) == 0 && ::symlink(target.c_str(), at.c_str()) == 0;
       }},
      {"a file", [](const std::filesystem::path& at) { return ::close(::creat(at.c_str(), 0600)) == 0; }},
  };
  for (const bool withRuntimeFolder : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (withRuntimeFolder ? " (runtime folder)" : " (cache)"));
      testing::TestFolder folder;
      const auto env = [&](std::string_view key) -> std::optional<std::string> {
        if (key == "XDG_RUNTIME_DIR" && withRuntimeFolder) return folder.path().string();
        if (key == "XDG_CACHE_HOME") return (folder / "cache").string();
        return std::nullopt;
      };
      // Where the folder goes: found by letting it be made once.
      const auto place = SingleInstance::runtimeFolder(env);
      ASSERT_TRUE(place) << place.error().why;
      // Frees the name so that the case can put its own entry there; the same lookup then leads
      // runtimeFolder back to it.
      std::filesystem::remove(*place);
      if (!c.make(*place)) {
        std::cout << "skipped: " << c.what << " needs root\n";
        continue;
      }
      const auto made = SingleInstance::runtimeFolder(env);
      ASSERT_FALSE(made);
      EXPECT_TRUE(made.error().unsafe) << made.error().why;
    }
  }
}

}  // namespace single_instance_tests
}  // namespace ombrelith::shell

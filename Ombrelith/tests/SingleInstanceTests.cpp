#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <future>
#include <thread>

#include "Ombrelith/SingleInstance.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace single_instance_tests {

void pumpInstanceUntil(const std::function<bool()>& condition) {
  QDeadlineTimer deadline(5000);
  while (!condition() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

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
  EXPECT_EQ(info.st_mode & 0777, 0700u);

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
  pumpInstanceUntil([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  pumpInstanceUntil([&] { return !received.empty(); });
  EXPECT_EQ(later.get(), SingleInstance::Claim::handedOff);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], sent);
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
  EXPECT_EQ(received.size(), 1u);
}

TEST(SingleInstance, ARuntimeFolderOthersCanEnterIsRefused) {
  testing::TestFolder folder;
  std::filesystem::create_directory(folder / "ombrelith");
  ::chmod((folder / "ombrelith").c_str(), 0755);
  const auto runtime = folder.path().string();
  const auto made = SingleInstance::runtimeFolder([&](std::string_view key) -> std::optional<std::string> {
    if (key == "XDG_RUNTIME_DIR") return runtime;
    return std::nullopt;
  });
  EXPECT_FALSE(made);
}

}  // namespace single_instance_tests
}  // namespace ombrelith::shell

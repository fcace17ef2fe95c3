#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "Ombrelith/AppShellModel.h"
#include "QuietWatching.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/FakeNotificationServer.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/History/HistoryHealthModel.h"

namespace ombrelith::shell {
namespace history_damage_wiring_tests {

// The shell as the program builds it, over a history file that is not a
// database: the file is moved aside as the pipeline opens it, and the user
// hears of it once, through a notification and the History page's banner,
// both naming where the damaged copy is.
TEST(HistoryDamageWiring, ADamagedHistoryAtStartIsToldInANotificationAndTheHistoryBanner) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  testing::FakeNotificationServer posted(bus.address());
  ASSERT_TRUE(posted.isReady());

  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  const auto file = folder / "history.sqlite";
  std::ofstream(file, std::ios::binary) << std::string(8192, '\x5a');

  app::AppPipelines::Environment environment;
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  environment.liveSource = [source](auto) { return source; };
  environment.historyFile = [file] { return std::expected<std::filesystem::path, core::StoreError>(file); };
  environment.notifications = alerts::DesktopNotifications::at(bus.address());
  environment.widgetFeed = [] { return std::unique_ptr<readouts::WidgetFeed>(); };
  // The system checks wait until the pipeline ends: none run here.
  environment.checkTiming = {[] { return core::WallClock::system().now(); },
                             [](core::Duration, std::stop_token stop) {
                               std::mutex mutex;
                               std::condition_variable_any never;
                               std::unique_lock lock(mutex);
                               never.wait(lock, stop, [] { return false; });
                               return false;
                             }};
  testing_support::watchNothingOfTheMachine(environment.watching, folder.path());

  AppShellModel shell(defaults, {std::move(environment)});
  shell.start();
  auto& health = shell.hub().historyHealth();
  std::vector<testing::FakeNotificationServer::Posted> notifications;
  for (int i = 0; i < 1000 && (!health.damagedCopy() || notifications.empty()); ++i) {
    QCoreApplication::processEvents();
    notifications = posted.posted();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::vector<std::filesystem::path> copies;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    if (entry.path().filename().string().starts_with("history-damaged-")) copies.push_back(entry.path());
  ASSERT_EQ(copies.size(), 1u);
  ASSERT_TRUE(health.damagedCopy().has_value()) << "the banner never heard of the damage";
  EXPECT_EQ(*health.damagedCopy(), copies[0].string());
  ASSERT_EQ(health.messages().size(), 1u);
  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].title, "History was damaged and has been replaced");
  EXPECT_NE(notifications[0].body.find(copies[0].string()), std::string::npos) << notifications[0].body;

  // Told once: more snapshots post nothing more.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(posted.posted().size(), 1u);
  // Recording goes on in a fresh file at the app's path.
  auto store = shell.pipelines().liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), file);
}

}  // namespace history_damage_wiring_tests
}  // namespace ombrelith::shell

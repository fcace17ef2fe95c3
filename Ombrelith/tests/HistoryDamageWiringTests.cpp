#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "Ombrelith/AppShellModel.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Pages/History/HistoryHealthModel.h"

namespace ombrelith::shell {
namespace history_damage_wiring_tests {

// A notification service that keeps the title and body of every notification.
struct Posted {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> notifications;

  static int notify(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& posted = *static_cast<Posted*>(self);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
    std::lock_guard lock(posted.mutex);
    posted.notifications.emplace_back(summary, body);
    return sd_bus_reply_method_return(message, "u", static_cast<std::uint32_t>(posted.notifications.size()));
  }
  static int information(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "ssss", "fake", "test", "1", "1.2");
  }
  std::vector<std::pair<std::string, std::string>> taken() {
    std::lock_guard lock(mutex);
    return notifications;
  }
};

const sd_bus_vtable postedTable[] = {SD_BUS_VTABLE_START(0),
                                     SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Posted::notify, 0),
                                     SD_BUS_METHOD("GetServerInformation", "", "ssss", Posted::information, 0),
                                     SD_BUS_SIGNAL("ActionInvoked", "us", 0), SD_BUS_VTABLE_END};

// The shell as the program builds it, over a history file that is not a
// database: the file is moved aside as the pipeline opens it, and the user
// hears of it once, through a notification and the History page's banner,
// both naming where the damaged copy is.
TEST(HistoryDamageWiring, ADamagedHistoryAtStartIsToldInANotificationAndTheHistoryBanner) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  Posted posted;
  testing::FakeBusService service(bus.address(), "org.freedesktop.Notifications", [&](sd_bus* connection) {
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             postedTable, &posted);
  });
  ASSERT_TRUE(service.isReady());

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
  environment.watching.sleep.openBus = [] {
    return std::expected<platform::Bus, platform::BusError>(
        std::unexpected(platform::BusError{platform::BusError::Kind::absent, {}, {}}));
  };
  std::ofstream(folder.path() / "localtime") << "UTC";
  environment.watching.calendar.zoneFile = folder / "localtime";
  environment.watching.calendar.resetsProcessZone = false;

  AppShellModel shell(defaults, {std::move(environment)});
  shell.start();
  auto& health = shell.hub().historyHealth();
  std::vector<std::pair<std::string, std::string>> notifications;
  for (int i = 0; i < 1000 && (!health.damagedCopy() || notifications.empty()); ++i) {
    QCoreApplication::processEvents();
    notifications = posted.taken();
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
  EXPECT_EQ(notifications[0].first, "History was damaged and has been replaced");
  EXPECT_NE(notifications[0].second.find(copies[0].string()), std::string::npos) << notifications[0].second;

  // Told once: more snapshots post nothing more.
  for (int i = 0; i < 50; ++i) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(posted.taken().size(), 1u);
  // Recording goes on in a fresh file at the app's path.
  auto store = shell.pipelines().liveHistory();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->fileURL(), file);
}

}  // namespace history_damage_wiring_tests
}  // namespace ombrelith::shell

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "Ombrelith/AppShellModel.h"
#include "QuietWatching.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Startup/LinuxStartupSource.h"
#include "Testing/FakeNotificationServer.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace startup_alert_wiring_tests {

// The system checks' waits, let through one at a time by the test: the
// passes run when the test says so.
class PassGate {
 public:
  bool wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    std::stop_callback wake(stop, [this] {
      std::lock_guard inner(mutex_);
      changed_.notify_all();
    });
    changed_.wait(lock, [&] { return released_ >= waiting_ || stop.stop_requested(); });
    return !stop.stop_requested();
  }
  // Lets the next pass run and waits until it has ended.
  bool runPass() {
    std::unique_lock lock(mutex_);
    const int before = waiting_;
    ++released_;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ > before; });
  }
  // Waits until the checks wait for their first pass.
  bool started() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int released_ = 0;
};

// The shell as the program builds it, over a temporary folder: a seeded
// snapshot source for the machine's readers, autostart and unit folders of
// its own, a notification service on a bus of its own and system checks that
// pass when the test lets them. An entry added to the autostart folder
// between two passes is recorded as an alert and posted as a notification;
// our own entry never is.
TEST(StartupAlertWiring, AnAutostartEntryAddedWhileRunningIsRecordedAndPosted) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  testing::FakeNotificationServer posted(bus.address());
  ASSERT_TRUE(posted.isReady());

  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  startup::LinuxStartupSource::Folders folders;
  folders.home = folder.path();
  folders.userAutostart = folder / "autostart";
  folders.userUnits = folder / "units";
  std::filesystem::create_directories(folders.userAutostart);
  auto entry = [&](const std::string& file, const std::string& name) {
    std::ofstream(folders.userAutostart / file)
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=/bin/true\n";
  };
  entry("backup.desktop", "Backup");  // there before the app started: never reported

  app::AppPipelines::Environment environment;
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  environment.liveSource = [source](auto) { return source; };
  auto file = folder / "history.sqlite";
  environment.historyFile = [file] { return std::expected<std::filesystem::path, core::StoreError>(file); };
  environment.notifications = alerts::DesktopNotifications::at(bus.address());
  environment.widgetFeed = [] { return std::unique_ptr<readouts::WidgetFeed>(); };
  PassGate gate;
  environment.checkTiming = {[] { return core::WallClock::system().now(); },
                             [&gate](core::Duration, std::stop_token stop) { return gate.wait(stop); }};
  environment.startupItems =
      std::make_shared<startup::LinuxStartupSource>(folders, [] { return std::set<std::string>{}; });
  testing_support::watchNothingOfTheMachine(environment.watching, folder.path());

  AppShellModel shell(defaults, {std::move(environment)});
  shell.start();
  ASSERT_TRUE(gate.started());
  ASSERT_TRUE(gate.runPass());  // the first look only learns what is there

  entry("chat-helper.desktop", "Chat helper");
  entry("app.ombrelith.Ombrelith.desktop", "Ombrelith");  // launch at login switched on
  ASSERT_TRUE(gate.runPass());

  auto store = shell.pipelines().liveHistory();
  ASSERT_NE(store, nullptr);
  auto recent = store->recentAlerts(10);
  ASSERT_TRUE(recent.has_value());
  ASSERT_EQ(recent->size(), 1u);
  EXPECT_EQ(recent->front().rule, core::AlertRule::newStartupItem);
  EXPECT_EQ(recent->front().title, "Chat helper now starts with your computer");
  std::vector<std::string> titles;
  for (int i = 0; i < 500 && titles.empty(); ++i) {
    QCoreApplication::processEvents();
    titles = posted.titles();
    if (titles.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(titles, std::vector<std::string>{"Chat helper now starts with your computer"});

  // Seen once, it is known: the next pass raises nothing.
  ASSERT_TRUE(gate.runPass());
  recent = store->recentAlerts(10);
  ASSERT_TRUE(recent.has_value());
  EXPECT_EQ(recent->size(), 1u);
}

}  // namespace startup_alert_wiring_tests
}  // namespace ombrelith::shell

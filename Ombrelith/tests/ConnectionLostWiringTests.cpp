#include <gtest/gtest.h>

#include <QCoreApplication>
#include <fstream>

#include "Ombrelith/AppShellModel.h"
#include "QuietWatching.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::shell {
namespace connection_lost_wiring_tests {

// Hands the watcher the paths a test pushes, on the test's thread.
class PushedPaths final : public sampling::PathMonitor {
 public:
  void start(Handler handler) override { handler_ = std::move(handler); }
  void cancel() override { handler_ = nullptr; }
  void push(bool connected) {
    sampling::NetworkPath path;
    path.isSatisfied = connected;
    if (connected) path.availableInterfaces = {{"eth0", sampling::NetworkPath::InterfaceType::wiredEthernet}};
    if (handler_) handler_(path);
  }

 private:
  Handler handler_;
};

class CountedWait final : public app::AwakeWait {
 public:
  explicit CountedWait(int& live) : live_(live) { ++live_; }
  ~CountedWait() override { --live_; }

 private:
  int& live_;
};

// The live shell's pipelines over a temporary folder: a seeded source in
// place of the machine's readers, no bus, no checks coming round, and a
// network path the test pushes.
app::AppPipelines::Environment wiringEnvironment(const testing::TestFolder& folder, PushedPaths*& paths) {
  app::AppPipelines::Environment environment;
  auto source = std::make_shared<simulated::SimulatedSnapshotSource>();
  environment.liveSource = [source](auto) { return source; };
  auto file = folder / "history.sqlite";
  environment.historyFile = [file] { return std::expected<std::filesystem::path, core::StoreError>(file); };
  environment.notifications = alerts::DesktopNotifications::at("unix:path=" + (folder / "no-bus").string());
  environment.widgetFeed = [] { return std::unique_ptr<readouts::WidgetFeed>(); };
  environment.checkTiming = {[] { return core::WallClock::system().now(); },
                             [](core::Duration, std::stop_token) { return false; }};
  auto& watching = environment.watching;
  testing_support::watchNothingOfTheMachine(watching, folder.path());
  watching.pathWatcher = [&paths] {
    auto monitor = std::make_unique<PushedPaths>();
    paths = monitor.get();
    return std::make_unique<sampling::ExpensiveNetworkWatcher>(std::move(monitor));
  };

  return environment;
}

// The live shell over a temporary folder, with no bus, no checks coming
// round and a network path the test pushes; the connection-lost rule on.
TEST(ConnectionLostWiring, APathChangeReachesTheModelsCheckOnTheMainThread) {
  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  core::AlertSettings settings;
  settings.rules[core::AlertRule::connectionLost] = {true, 45, {}};
  ASSERT_TRUE(core::storeAlertSettings(defaults, settings));

  PushedPaths* paths = nullptr;
  auto environment = wiringEnvironment(folder, paths);

  std::vector<double> asked;
  int live = 0;
  app::AppModel::Hooks hooks;
  hooks.waitAwake = [&asked, &live](core::Duration delay, std::function<void()>) {
    asked.push_back(core::toSeconds(delay));
    return std::make_unique<CountedWait>(live);
  };
  AppShellModel shell(defaults, {std::move(environment)}, std::move(hooks));
  shell.start();
  ASSERT_NE(paths, nullptr);

  paths->push(false);
  EXPECT_TRUE(asked.empty());  // posted: the check runs on the main thread's loop
  QCoreApplication::processEvents();
  EXPECT_EQ(asked, (std::vector<double>{45}));
  EXPECT_EQ(live, 1);

  paths->push(true);
  QCoreApplication::processEvents();
  EXPECT_EQ(live, 0);
  EXPECT_EQ(asked.size(), 1u);
}

// A later launch's "-simulatedData" reaches the running shell as a request:
// it asks first, switches only on a yes, for this run only (the stored
// preference stays), and asks nothing when the mode is already the one asked for.
TEST(DataModeWiring, ALaterLaunchsSwitchIsAskedForAndLastsThisRunOnly) {
  testing::TestFolder folder;
  core::Preferences defaults(folder / "prefs.json");
  PushedPaths* paths = nullptr;
  AppShellModel::Environment environment{wiringEnvironment(folder, paths)};
  std::vector<bool> asked;
  bool answer = false;
  environment.askDataMode = [&](bool simulated, std::function<void(bool)> reply) {
    asked.push_back(simulated);
    reply(answer);
  };
  AppShellModel shell(defaults, std::move(environment));
  shell.start();
  ASSERT_TRUE(shell.model());
  EXPECT_FALSE(shell.model()->isSimulated());

  shell.requestDataMode(false);  // already live: nothing to ask
  EXPECT_TRUE(asked.empty());
  shell.requestDataMode(true);  // "Cancel"
  EXPECT_EQ(asked, std::vector<bool>{true});
  EXPECT_FALSE(shell.model()->isSimulated());
  answer = true;
  shell.requestDataMode(true);
  EXPECT_TRUE(shell.model()->isSimulated());
  EXPECT_TRUE(shell.hub().metrics().isSimulated());
  EXPECT_FALSE(defaults.boolean("simulatedData"));  // not stored: the next launch is live again
  shell.requestDataMode(false);
  EXPECT_FALSE(shell.model()->isSimulated());
  EXPECT_EQ(asked, (std::vector<bool>{true, true, false}));
  shell.shutdown([] {});
}

}  // namespace connection_lost_wiring_tests
}  // namespace ombrelith::shell

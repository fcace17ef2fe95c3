#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Grouping/SnapshotSampler.h"
#include "Ombrelith/AppShellModel.h"
#include "Sampling/HelperContract.h"
#include "Sampling/HelperSocket.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Build/BuildInfo.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::shell {
namespace start_wiring_tests {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A process of another user, which the app cannot read by itself.
constexpr std::int32_t someoneElsesPID = 4'100'001;

core::ProcessReading someoneElses() {
  return {someoneElsesPID, 1, 4242, "someone-else", std::nullopt, core::dateFromReference(1), 1s, 1, 2, 3, 0, true, 0};
}

// A helper on a socket of the test's own that answers every pass with the
// other user's process.
class OtherUsersHelper {
 public:
  explicit OtherUsersHelper(const fs::path& socket) {
    listener_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socket.c_str());
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener_.get(), 8), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~OtherUsersHelper() {
    stop_ = true;
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }

  int answered() const { return answered_; }

 private:
  // One connection at a time: the app keeps one and closes it before making another.
  void serve() {
    while (!stop_) {
      core::UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) return;
      sampling::LineReader reader(connection.get());
      while (!stop_) {
        auto line = reader.next(sampling::HelperIdentity::maxRequestBytes, core::ContinuousClock::now() + 50ms);
        if (!line && line.error().kind == sampling::HelperIOError::Kind::timedOut) continue;
        if (!line || sampling::decodeRequest(*line) != sampling::HelperRequest::sample) break;
        if (!sampling::writeAll(connection.get(), sampling::encodeSampleReply({someoneElses()}) + "\n", std::nullopt))
          break;
        ++answered_;
      }
    }
  }

  core::UniqueFd listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
};

// systemd as far as the helper's registration asks: its socket unit is enabled.
int startWiringUnitState(sd_bus_message* call, void*, sd_bus_error*) {
  return sd_bus_reply_method_return(call, "s", "enabled");
}
constexpr sd_bus_vtable startWiringSystemd[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetUnitFileState", "s", "s", startWiringUnitState, 0), SD_BUS_VTABLE_END};

// A network path that never changes.
class StillPath final : public sampling::PathMonitor {
 public:
  void start(Handler) override {}
  void cancel() override {}
};

// What the program would otherwise take from this machine's session and
// the user's folders, placed in the test's folder, on its private bus.
AppShellModel::Environment startWiringEnvironment(const ombrelith::testing::TestFolder& folder,
                                                  const std::string& busAddress) {
  AppShellModel::Environment environment;
  auto& pipelines = environment.pipelines;
  sampling::HelperEndpoint endpoint;
  endpoint.socketPath = folder / "helper.sock";
  endpoint.helperProgram = folder / "OmbrelithHelper";
  endpoint.owner = ::getuid();
  endpoint.timeLimit = 20s;  // a busy machine must not turn an answer into a fallback
  pipelines.helperEndpoint = endpoint;
  pipelines.systemBus = [busAddress] { return platform::Bus::at(busAddress); };
  // The machine's own readers, but for the sensors, whose key cache would
  // go to the user's preferences.
  pipelines.liveSource = [](std::shared_ptr<core::ProcessSource> processes) {
    auto sources = grouping::SnapshotSampler::liveSources(std::move(processes));
    sources.sensors = nullptr;
    return grouping::SnapshotSampler::create(std::move(sources), grouping::SnapshotSampler::appNetworkIntervals);
  };
  auto file = folder / "history.sqlite";
  pipelines.historyFile = [file] { return std::expected<fs::path, core::StoreError>(file); };
  pipelines.notifications = alerts::DesktopNotifications::at("unix:path=" + (folder / "no-bus").string());
  pipelines.desktop = recorders::DesktopActivity::unavailable();
  pipelines.widgetFeed = [] { return std::unique_ptr<readouts::WidgetFeed>(); };
  pipelines.checkTiming = {[] { return core::WallClock::system().now(); },
                           [](core::Duration, std::stop_token) { return false; }};
  pipelines.watching.sleep.openBus = pipelines.systemBus;
  pipelines.watching.calendar.zoneFile = folder / "localtime";
  pipelines.watching.calendar.resetsProcessZone = false;
  pipelines.watching.pathWatcher = [] {
    return std::make_unique<sampling::ExpensiveNetworkWatcher>(std::make_unique<StillPath>());
  };
  const std::string config = (folder / "config").string();
  environment.variables = [config](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") return config;
    return std::nullopt;
  };
  environment.releaseNotes = folder / "releases";
  return environment;
}

TEST(OmbrelithStart, TheAppReadsThroughTheHelperWithItsControlsAndRestoredHub) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::TestFolder folder;
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  ombrelith::testing::FakeBusService systemd(bus.address(), "org.freedesktop.systemd1", [](sd_bus* b) {
    sd_bus_add_object_vtable(b, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                             startWiringSystemd, nullptr);
  });
  ombrelith::testing::FakeBusService bluez(bus.address(), "org.bluez", nullptr);
  ASSERT_TRUE(systemd.isReady());
  ASSERT_TRUE(bluez.isReady());
  OtherUsersHelper helper(folder / "helper.sock");
  folder.write("OmbrelithHelper", "#!/bin/sh\n");
  fs::permissions(folder / "OmbrelithHelper", fs::perms(0755));
  folder.write("localtime", "UTC");

  // An update from 0.0.1, with the notes of this version; the window was on
  // the Storage page when the app last quit.
  const auto version = ui::BuildInfo::current().version;
  folder.write("releases/" + version + ".md", "- Other users' processes are measured\n");
  core::Preferences defaults(folder / "prefs.json");
  defaults.setText(ui::WhatsNewModel::lastSeenVersionKey, "0.0.1");
  defaults.setText("navigation.lastSidebarItem", "storage");
  defaults.setInteger("visibleIntervalSeconds", 2);

  // Every slot the system checks read is filled, in either mode.
  std::map<bool, std::vector<std::string>> unsetChecks;
  AppShellModel shell(defaults, startWiringEnvironment(folder, bus.address()), {},
                      [&unsetChecks](app::SamplingPipeline& pipeline, bool simulated) {
                        unsetChecks[simulated] = pipeline.unsetCheckSources();
                      });
  auto& hub = shell.hub();
  EXPECT_EQ(hub.navigation().selection(), ui::SidebarItem::storage);
  EXPECT_EQ(hub.models().whatsNew().pendingVersion(), version);
  EXPECT_EQ(hub.models().whatsNew().notes(), std::vector<std::string>{"Other users' processes are measured"});
  EXPECT_EQ(hub.metrics().visibleInterval(), 2s);
  // A later change of the key reaches the live model with no Settings page.
  defaults.setInteger("visibleIntervalSeconds", 9);
  EXPECT_EQ(hub.metrics().visibleInterval(), 5s);

  // The controls follow the machine: the helper's enabled unit, BlueZ on
  // the bus, and the autostart entry they write and remove.
  const auto& controls = hub.controls();
  EXPECT_EQ(controls.helperStatus(), ui::HelperStatus::on);
  EXPECT_EQ(controls.accessoryBatteryAccess(), ui::AccessoryBatteryAccess::allowed);
  const auto entry = folder / "config/autostart/app.ombrelith.Ombrelith.desktop";
  EXPECT_FALSE(controls.isLaunchAtLoginEnabled());
  EXPECT_TRUE(controls.setLaunchAtLogin(true));
  EXPECT_TRUE(fs::exists(entry));
  EXPECT_TRUE(controls.isLaunchAtLoginEnabled());
  EXPECT_TRUE(controls.setLaunchAtLogin(false));
  EXPECT_FALSE(fs::exists(entry));

  // Started, the model switches the helper source on, and the live
  // snapshots show the process only the helper can read.
  const auto& processes = shell.pipelines().helper()->source();
  EXPECT_FALSE(processes->isEnabled());
  hub.metrics().setVisible(true, ui::LiveMetrics::Surface::mainWindow);
  shell.start();
  const auto showsSomeoneElses = [&hub] {
    QCoreApplication::processEvents();
    const auto& snapshot = hub.metrics().snapshot();
    if (!snapshot) return false;
    return std::ranges::any_of(snapshot->processes,
                               [](const core::ProcessSample& p) { return p.pid == someoneElsesPID; });
  };
  EXPECT_TRUE(ombrelith::testing::eventually(showsSomeoneElses));
  EXPECT_TRUE(processes->isEnabled());
  EXPECT_GT(helper.answered(), 0);
  ASSERT_TRUE(unsetChecks.contains(false));
  EXPECT_EQ(unsetChecks[false], std::vector<std::string>{});
  shell.model()->setSimulated(true, false);
  ASSERT_TRUE(ombrelith::testing::eventually([&unsetChecks] {
    QCoreApplication::processEvents();
    return unsetChecks.contains(true);
  }));
  EXPECT_EQ(unsetChecks[true], std::vector<std::string>{});
}

// What the launch overrides leave of the start-up steps; nothing is started.
TEST(ShellLaunchOverrides, ScreenshotRunsAndTheInitialPageShapeTheRestoredHub) {
  struct Case {
    const char* name;
    bool screenshot;
    std::optional<std::string> initialTab;
    ui::SidebarItem page;
    bool offersNotes;
    core::NotificationPermission permission;  // no notification service in the test
  };
  const Case cases[] = {
      {"ordinary", false, std::nullopt, ui::SidebarItem::storage, true, core::NotificationPermission::denied},
      {"initial page", false, "network", ui::SidebarItem::network, true, core::NotificationPermission::denied},
      {"unknown page", false, "nowhere", ui::SidebarItem::storage, true, core::NotificationPermission::denied},
      {"screenshot", true, std::nullopt, ui::SidebarItem::overview, false, core::NotificationPermission::allowed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ombrelith::testing::TestFolder folder;
    folder.write("localtime", "UTC");
    folder.write("releases/" + ui::BuildInfo::current().version + ".md", "- Something new\n");
    core::Preferences defaults(folder / "prefs.json");
    defaults.setText(ui::WhatsNewModel::lastSeenVersionKey, "0.0.1");
    defaults.setText("navigation.lastSidebarItem", "storage");
    if (c.screenshot) defaults.setBool("MeasureScreenshotMode", true);
    if (c.initialTab) defaults.setText(AppShellModel::initialTabKey, *c.initialTab);
    AppShellModel shell(defaults, startWiringEnvironment(folder, "unix:path=" + (folder / "no-bus").string()));
    auto& hub = shell.hub();
    EXPECT_EQ(hub.navigation().selection(), c.page);
    EXPECT_EQ(hub.models().whatsNew().pendingVersion().has_value(), c.offersNotes);
    // A screenshot run reads and writes no remembered version.
    EXPECT_EQ(defaults.text(ui::WhatsNewModel::lastSeenVersionKey) == "0.0.1", c.screenshot);
    hub.refreshNotificationPermission();
    QElapsedTimer waited;
    waited.start();
    while (hub.notificationPermission() != c.permission && waited.elapsed() < 5'000) QCoreApplication::processEvents();
    EXPECT_EQ(hub.notificationPermission(), c.permission);
  }
}

}  // namespace start_wiring_tests
}  // namespace ombrelith::shell

// The widget program with the real app: the app started from the build tree
// in a home of the test's own, its files read by a widget host, and the
// widgets' links handed to it over its one-instance channel.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Files.h"
#include "OmbrelithWidgets/InstanceAppChannel.h"
#include "OmbrelithWidgets/WidgetHost.h"
#include "OmbrelithWidgets/WidgetWindow.h"
#include "ProgramEnvironment.h"
#include "Testing/TestFolder.h"

namespace ombrelith::widgets {
namespace {

bool liveWait(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return done();
}

struct LiveApp {
  testing::TestFolder home;
  std::filesystem::path runtime = home / "run";
  std::vector<std::unique_ptr<QProcess>> processes;

  LiveApp() {
    std::filesystem::create_directories(runtime),
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  }
  ~LiveApp() {
    for (auto& process : processes) {
      process->terminate();
      if (!process->waitForFinished(15000)) process->kill(), process->waitForFinished(5000);
    }
  }
  core::EnvironmentLookup env() const {
    const auto h = home.path();
    const auto r = runtime;
    return [h, r](std::string_view name) -> std::optional<std::string> {
      if (name == "XDG_RUNTIME_DIR") return r.string();
      if (name == "XDG_DATA_HOME") return (h / "data").string();
      if (name == "XDG_CONFIG_HOME") return (h / "config").string();
      if (name == "XDG_CACHE_HOME") return (h / "cache").string();
      if (name == "HOME") return h.string();
      return std::nullopt;
    };
  }
  bool start() {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(shell::testing_support::programEnvironment(home.path(), runtime));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(OMBRELITH_APP_PROGRAM, {"--background"});
    const bool started = process->waitForStarted(10000);
    processes.push_back(std::move(process));
    return started;
  }
  std::filesystem::path support() const { return home / "data/Ombrelith/Group"; }
  std::optional<readouts::ControlState> controls() const {
    return readouts::ControlState::read(support() / "controls.json");
  }
};

TEST(WidgetsWithTheApp, FollowTheAppsFiguresAndSwitchStayAwake) {
  LiveApp live;
  const WidgetSetup setup{std::string("Ombrelith"), readouts::WidgetFeed::groupContainerLookup(live.env())};
  // When the app is not running, a switch starts it, then hands it the link.
  InstanceAppChannel channel([&live] { return live.start(); }, live.env());

  // Widgets placed before the app ever ran: the open-the-app hints, and no
  // link can be made.
  testing::TestFolder config;
  core::ManualClock clock(core::ReferenceClock::now());
  WidgetHost host(setup, channel,
                  PlacedWidgets(config / "widgets.json", config / "autostart/w.desktop", "/usr/bin/OmbrelithWidgets"),
                  clock, core::LocalCalendar("Etc/UTC", "en_US"));
  host.start();
  auto* system = host.place(WidgetKind::system, WidgetFamily::medium);
  auto* stay = host.place(WidgetKind::stayAwake, WidgetFamily::small);
  EXPECT_TRUE(std::holds_alternative<SystemEntry::OpenApp>(system->face().system.state));
  EXPECT_EQ(stay->face().stayAwake.isOn, std::nullopt);
  EXPECT_FALSE(performStayAwake(true, setup, channel));

  // The user starts the app: its first figures reach the widget within a second.
  ASSERT_TRUE(live.start());
  const auto file = live.support() / "widget-snapshot.json";
  ASSERT_TRUE(liveWait([&] { return readouts::WidgetSnapshot::load(file).has_value(); }, 60000))
      << "the app wrote no widget file";
  const auto written = readouts::WidgetSnapshot::load(file);
  clock.set(core::ReferenceClock::now());
  EXPECT_TRUE(liveWait(
      [&] {
        const auto* shown = system->face().system.figures();
        return shown && readouts::WidgetSnapshot::load(file) == std::optional(*shown);
      },
      1000));
  EXPECT_TRUE(liveWait([&] { return stay->face().stayAwake.isOn == std::optional(false); }, 1000));

  // The switch turns Stay Awake on in the running app.
  ASSERT_TRUE(performStayAwake(true, setup, channel));
  EXPECT_TRUE(liveWait([&] { return live.controls() && live.controls()->stayAwake; }, 30000));
  EXPECT_TRUE(liveWait([&] { return stay->face().stayAwake.isOn == std::optional(true); }, 1000));

  // With the app quit, switching off starts it again.
  live.processes.back()->terminate();
  ASSERT_TRUE(live.processes.back()->waitForFinished(60000));
  ASSERT_TRUE(performStayAwake(false, setup, channel));
  EXPECT_EQ(live.processes.size(), 2u);
  EXPECT_TRUE(liveWait([&] { return live.controls() && !live.controls()->stayAwake; }, 30000));

  // Once the app has quit, the figures turn to "Open Ombrelith" when stale.
  for (auto& process : live.processes) process->terminate(), process->waitForFinished(60000);
  const auto last = readouts::WidgetSnapshot::load(file);
  ASSERT_TRUE(last);
  clock.set(last->updatedAt + core::ReferenceClock::duration(5400));
  host.tick();
  EXPECT_TRUE(std::holds_alternative<SystemEntry::OpenApp>(system->face().system.state));
}

}  // namespace
}  // namespace ombrelith::widgets

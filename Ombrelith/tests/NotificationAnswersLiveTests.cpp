// The user answers the app's notifications on a real notification server:
// dunst on a bus of the test's own, showing on a private X server, pressed
// through dunstctl as its keys and menu would. The app is the shell as the
// program builds it, with its windows, and the built program itself; the
// answers must end on the page the notification is about, with the main
// window brought forward, or mute the app's alerts without bringing anything up.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Ombrelith/AppShellModel.h"
#include "Ombrelith/ProgramWiring.h"
#include "Ombrelith/Scenes.h"
#include "Platform/Bus.h"
#include "ProgramEnvironment.h"
#include "QuietWatching.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::shell {
namespace notification_answers_live_tests {

constexpr const char* dunstProgram = "/usr/bin/dunst";
constexpr const char* dunstctlProgram = "/usr/bin/dunstctl";
constexpr const char* xvfbProgram = "/usr/bin/Xvfb";
constexpr const char* xwininfoProgram = "/usr/bin/xwininfo";

core::AppIdentity editor() { return {"com.editor", "Editor", std::nullopt, "app", core::AppIdentity::Kind::app}; }

core::Alert alertAbout(core::AlertRule rule) {
  return {core::UUID::random(), rule, editor(), core::ReferenceClock::now(), "Editor is busy", "For a while"};
}

class NotificationAnswersLive : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {dunstProgram, dunstctlProgram, xvfbProgram})
      if (::access(program, X_OK) != 0) GTEST_SKIP() << program << " is not installed";
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus.isUp());

    // dunst needs a display of its own to show anything.
    xvfb.start(xvfbProgram, {"-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
    ASSERT_TRUE(xvfb.waitForStarted());
    QByteArray display;
    ASSERT_TRUE(waitFor([&] {
      xvfb.waitForReadyRead(100);
      display += xvfb.readAllStandardOutput();
      return display.contains('\n');
    })) << "Xvfb named no display";

    // Its menu of actions goes through a stand-in for dmenu that picks the
    // line of the action named in `choice`; its notifications stay until
    // answered, however slow the app is.
    std::ofstream(folder / "pick") << "#!/bin/sh\ngrep -m1 -F -- \"$(cat '" << (folder / "choice").string() << "')\"\n";
    std::filesystem::permissions(folder / "pick", std::filesystem::perms::owner_all);
    std::ofstream(folder / "dunstrc") << "[global]\ndmenu = " << (folder / "pick").string()
                                      << "\n[urgency_low]\ntimeout = 0\n[urgency_normal]\ntimeout = 0\n"
                                         "[urgency_critical]\ntimeout = 0\n";
    tools = QProcessEnvironment::systemEnvironment();
    tools.insert("DISPLAY", ":" + QString::fromLatin1(display.trimmed()));
    tools.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.address()));
    dunst.setProcessEnvironment(tools);
    dunst.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dunst.setStandardOutputFile(QProcess::nullDevice());
    dunst.start(dunstProgram, {"-config", QString::fromStdString((folder / "dunstrc").string())});
    ASSERT_TRUE(dunst.waitForStarted());
    ASSERT_TRUE(waitFor([&] {
      auto watcher = platform::Bus::at(bus.address());
      return watcher && watcher->hasOwner("org.freedesktop.Notifications").value_or(false);
    })) << "dunst never took the notification service's name";
  }

  void TearDown() override {
    for (auto* process : {&dunst, &xvfb}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(10'000)) process->kill();
      process->waitForFinished(10'000);
    }
  }

  // Runs dunstctl with the arguments; its standard output.
  std::string dunstctl(const QStringList& arguments) {
    QProcess control;
    control.setProcessEnvironment(tools);
    control.start(dunstctlProgram, arguments);
    EXPECT_TRUE(control.waitForFinished(30'000)) << arguments.join(' ').toStdString();
    return control.readAllStandardOutput().trimmed().toStdString();
  }
  // Runs a program of the X server's tools; its standard output, or nothing
  // when it failed.
  std::optional<std::string> xTool(const char* program, const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(tools);
    tool.start(program, arguments);
    if (!tool.waitForFinished(30'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
      return std::nullopt;
    return tool.readAllStandardOutput().toStdString();
  }
  // Waits, the app's events running, until dunst shows `count` notifications.
  bool showing(int count) {
    return waitFor([&] { return dunstctl({"count", "displayed"}) == std::to_string(count); });
  }
  // The user picks the action of the one notification shown from dunst's menu.
  void choose(const std::string& actionKey) {
    std::ofstream(folder / "choice") << "," << actionKey << "]";
    dunstctl({"context"});
  }

  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 30'000) {
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
      if (deadline.hasExpired()) return false;
      QApplication::processEvents();
      QThread::msleep(20);
    }
    return true;
  }

  testing::PrivateBus bus;
  testing::TestFolder folder;
  QProcess xvfb;
  QProcess dunst;
  QProcessEnvironment tools;
};

TEST_F(NotificationAnswersLive, EachAnswerEndsOnItsPageOrMutesTheApp) {
  core::Preferences defaults(folder / "prefs.json");
  ASSERT_TRUE(defaults.setBool(ui::PreferenceKey::hasCompletedOnboarding, true));
  // A history file that is no database: the app tells of it at start.
  const auto file = folder / "history.sqlite";
  std::ofstream(file, std::ios::binary) << std::string(8192, '\x5a');

  auto environment = testing_support::quietEnvironment(folder.path(), file, bus.address());

  // As the program builds it: the shell, its navigation, and its windows.
  AppShellModel shell(defaults, {std::move(environment)});
  auto& hub = shell.hub();
  auto& navigation = hub.navigation();
  shell.setNavigation(&navigation);
  Scenes::Options windows;
  windows.pages = programPages();
  Scenes scenes(hub, defaults, std::move(windows));
  shell.start();
  const auto deliverer = shell.pipelines().notifications();
  const auto forward = [&] {
    auto* window = scenes.mainWindow();
    return window && window->isVisible() && QApplication::activeWindow() == window;
  };
  // Before each answer: the window closed, on Overview. dunst leaves an
  // answered notification up; it is dismissed before the next one comes.
  const auto dismissAll = [&] {
    dunstctl({"close-all"});
    ASSERT_TRUE(showing(0));
  };
  const auto onlyBackground = [&] {
    if (auto* window = scenes.mainWindow()) window->close();
    QApplication::processEvents();
    navigation.setSelection(ui::SidebarItem::overview);
    navigation.setHighlightedAppID(std::nullopt);
  };

  // The history notice, clicked: History.
  ASSERT_TRUE(showing(1)) << "the history notice never showed";
  onlyBackground();
  dunstctl({"action", "0"});
  EXPECT_TRUE(waitFor([&] { return navigation.selection() == ui::SidebarItem::history && forward(); }))
      << "History was not brought forward";

  // An alert, clicked: the page of its rule with the app highlighted.
  dismissAll();
  onlyBackground();
  ASSERT_TRUE(deliverer->deliver(alertAbout(core::AlertRule::highCPU)));
  ASSERT_TRUE(showing(1));
  dunstctl({"action", "0"});
  EXPECT_TRUE(waitFor([&] { return navigation.selection() == ui::SidebarItem::cpu && forward(); }))
      << "the alert's page was not brought forward";
  EXPECT_EQ(navigation.highlightedAppID(), "com.editor");

  // Its Mute button: the app's alerts are muted and no window comes up.
  dismissAll();
  onlyBackground();
  const auto requests = navigation.openMainWindowRequest();
  ASSERT_TRUE(deliverer->deliver(alertAbout(core::AlertRule::heavyDisk)));
  ASSERT_TRUE(showing(1));
  choose("app.ombrelith.alert.mute");
  EXPECT_TRUE(waitFor([&] { return hub.alertSettings().mutedAppIDs.contains("com.editor"); }))
      << "the app was not muted";
  EXPECT_EQ(navigation.openMainWindowRequest(), requests);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::overview);

  // The summary of alerts held back, through its Show button in the menu:
  // Alerts is selected, and with no window open none opens.
  dismissAll();
  const auto beforeSummary = navigation.openMainWindowRequest();
  ASSERT_TRUE(deliverer->postHeldSummary("3 alerts while you were presenting", "Editor"));
  ASSERT_TRUE(showing(1));
  choose("default");
  EXPECT_TRUE(waitFor([&] { return navigation.selection() == ui::SidebarItem::alerts; })) << "Alerts was not selected";
  EXPECT_EQ(navigation.openMainWindowRequest(), beforeSummary);
  EXPECT_FALSE(scenes.mainWindow() && scenes.mainWindow()->isVisible());
}

// The built program, started in the background on the X server dunst shows
// on, over a history file that is not a database: a click on the notice of
// the damage brings up the main window on History.
TEST_F(NotificationAnswersLive, TheProgramBringsUpHistoryFromTheDamageNotice) {
  if (::access(xwininfoProgram, X_OK) != 0) GTEST_SKIP() << xwininfoProgram << " is not installed";
  const auto home = folder / "home";
  std::filesystem::create_directories(home / "run");
  ::chmod((home / "run").c_str(), 0700);
  std::filesystem::create_directories(home / "data" / "Ombrelith");
  std::ofstream(home / "data" / "Ombrelith" / "history.sqlite", std::ios::binary) << std::string(8192, '\x5a');
  auto environment = testing_support::programEnvironment(home, home / "run", false);
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", tools.value("DISPLAY"));
  environment.insert("DBUS_SESSION_BUS_ADDRESS", tools.value("DBUS_SESSION_BUS_ADDRESS"));
  QProcess app;
  app.setProcessEnvironment(environment);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.setStandardOutputFile(QProcess::nullDevice());
  app.start(OMBRELITH_PROGRAM, {"--background"});
  ASSERT_TRUE(app.waitForStarted());
  // The main window on History, mapped on the screen.
  const auto historyWindowShown = [&] {
    const auto info = xTool(xwininfoProgram, {"-name", "History"});
    return info && info->find("Map State: IsViewable") != std::string::npos;
  };

  ASSERT_TRUE(showing(1)) << "the history notice never showed";
  EXPECT_FALSE(historyWindowShown()) << "a background launch showed its window";
  dunstctl({"action", "0"});
  EXPECT_TRUE(waitFor(historyWindowShown)) << "no main window on History came up";

  ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  ASSERT_TRUE(app.waitForFinished(30'000));
  EXPECT_EQ(app.exitCode(), 0);
  // The page the window ended on is the one remembered.
  EXPECT_EQ(
      core::Preferences(home / "config" / "Ombrelith" / "preferences.json").text(ui::PreferenceKey::lastSidebarItem),
      "history");
}

}  // namespace notification_answers_live_tests
}  // namespace ombrelith::shell

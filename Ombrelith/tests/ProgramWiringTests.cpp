/*
 * Puts the app's windows, tray popup, menus and keyboard lock together in one process, over a
 * preferences file in a temporary folder, and drives them by clicks, menu actions and direct
 * calls. Most tests share a preview hub between the parts: a button, search row or notification
 * changes the hub's navigation, and the scenes bring up the window or sheet that goes with it. The
 * tests of the keyboard request and the report file use an AppShellModel instead. Steps that run
 * deferred need the event loop turned, or deferred deletions sent, before their result is checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <thread>

#include "Alerts/NotificationDeliverer.h"
#include "Core/Foundation/Preferences.h"
#include "Ombrelith/AppDelegate.h"
#include "Ombrelith/AppShellModel.h"
#include "Ombrelith/KeyboardLockController.h"
#include "Ombrelith/NotificationAnswers.h"
#include "Ombrelith/ProgramWiring.h"
#include "Ombrelith/Scenes.h"
#include "Ombrelith/TrayPresence.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/NextMac/NextMacSheet.h"
#include "UI/Pages/Settings/GeneralSettings.h"
#include "UI/Pages/Settings/OnboardingView.h"
#include "UI/Shared/Build/BuildInfo.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/History/CompareMacsModel.h"
#include "UI/Shared/MenuBar/MenuBarSettings.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuBarWindow.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::shell {
namespace program_wiring_tests {

// A shell model that only counts the quit sequence's steps.
class QuitCountingModel final : public ShellModel {
 public:
  // Public, so a test can check that each step ran exactly once.
  int flushes = 0;
  int shutdowns = 0;

  void start() override {}
  std::optional<std::string> controlToken() const override { return std::nullopt; }
  // Reports completion inside the call, as the other steps with a callback do, so the quit
  // sequence never waits for real work.
  void flushBuilds(Done done) override {
    ++flushes;
    done();
  }
  void recordNetworkAsleep(core::Date, Done done) override { done(); }
  void publishStayAwake(bool) override {}
  void shutdown(Done done) override {
    ++shutdowns;
    done();
  }
  void requestMainWindow() override {}
  void openHistory() override {}
  void showYourDay(core::Date) override {}
  void stayAwake(bool) override {}
  void cleanKeyboard() override {}
  void requestDataMode(bool) override {}
  void compareProfileFile(const std::filesystem::path&) override {}
};

// A session keyboard that grants every grab.
class GrantingKeyboard final : public platform::GlobalKeyboard {
 public:
  // Lets a test see the grab through its raw pointer once the keyboard has been handed over to its
  // owner.
  bool held = false;
  bool isAvailable() const override { return true; }
  const std::string& unavailableReason() const override { return reason_; }
  Grab grabKey(std::uint32_t, std::int64_t, core::KeyShortcut::Modifiers) override { return Grab::done; }
  void releaseKey(std::uint32_t) override {}
  Grab grabKeyboard() override {
    held = true;
    return Grab::done;
  }
  void releaseKeyboard() override { held = false; }
  bool holdsKeyboard() const override { return held; }
  // There is no descriptor to watch, which fits takeEvents() never having anything to give.
  int descriptor() const override { return -1; }
  std::vector<platform::KeyboardEvent> takeEvents() override { return {}; }

 private:
  std::string reason_;
};

class ProgramWiringFixture : public ::testing::Test {
 protected:
  // Has to stay above prefs, whose file lies in it: it is then created first and removed last.
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
};

TEST_F(ProgramWiringFixture, TheTrayPopupOpensPagesAndSettingsAndQuitsThroughTheOneSequence) {
  auto hub = ui::AppServices::preview(prefs);
  QuitCountingModel model;
  // Stands in for ending the process: the delegate calls the function instead, and the test counts
  // the calls.
  int exits = 0;
  AppDelegate delegate(
      model, [&exits](int) { ++exits; }, [] { return core::ReferenceClock::now(); });
  Scenes::Options options;
  // Only the third hook is filled in here. It and the popup's host below both call requestQuit()
  // on the same delegate, which is what makes the two ways of quitting meet.
  options.menus = featureMenuHooks(*hub, {{}, {}, [&delegate] { delegate.requestQuit(); }});
  Scenes scenes(*hub, prefs, options);
  ui::MenuBarWindow popup(*hub, prefs, trayWindowHost(*hub, scenes, [&delegate] { delegate.requestQuit(); }));

  // No main window has been shown yet; opening the popup's current page has to create it and put
  // it on the page that matches the tab.
  popup.setTab(ui::CompactTab::memory);
  popup.openCurrentPage();
  ASSERT_TRUE(scenes.mainWindow());
  EXPECT_TRUE(scenes.mainWindow()->isVisible());
  EXPECT_EQ(scenes.mainWindow()->pageTitle(), "Memory");

  popup.openSettings();
  ASSERT_TRUE(scenes.settingsWindow());
  EXPECT_TRUE(scenes.settingsWindow()->isVisible());

  // The popup's footer holds the Stay Awake button with the model's items.
  auto buttons = popup.findChildren<QToolButton*>();
  // The button has no name to look it up by, so it is recognised by having a menu and by "Awake"
  // in its tooltip, in any case.
  const auto cup = std::find_if(buttons.begin(), buttons.end(), [](QToolButton* b) {
    return b->menu() && b->toolTip().contains(QStringLiteral("Awake"), Qt::CaseInsensitive);
  });
  ASSERT_NE(cup, buttons.end());
  EXPECT_FALSE((*cup)->menu()->actions().isEmpty());

  // Quit from the tray, then from the main window's menu: one sequence.
  popup.show();
  auto quitButtons = popup.findChildren<QAbstractButton*>();
  const auto quitButton = std::find_if(quitButtons.begin(), quitButtons.end(), [](QAbstractButton* b) {
    return b->toolTip() == QStringLiteral("Quit Ombrelith");
  });
  ASSERT_NE(quitButton, quitButtons.end());
  (*quitButton)->click();
  // The menu's commands are found by type among the window's children, and the action by its
  // title.
  auto* menuQuit = scenes.mainWindow()->findChild<ui::MenuCommands*>();
  ASSERT_TRUE(menuQuit);
  ASSERT_TRUE(menuQuit->action("Quit Ombrelith"));
  // This second request comes while the first is still pending, since no events have run in
  // between. The counts of one below show that it joins the sequence under way and doesn't start
  // another.
  menuQuit->action("Quit Ombrelith")->trigger();
  // The sequence's steps run deferred.
  EXPECT_TRUE(QTest::qWaitFor([&exits] { return exits > 0; }, 5000));
  EXPECT_EQ(model.flushes, 1);
  EXPECT_EQ(model.shutdowns, 1);
  EXPECT_EQ(exits, 1);
}

TEST_F(ProgramWiringFixture, TheTrayGaugeAndQuickSearchOpenTheirSheetsAndAboutShowsTheVersion) {
  auto hub = ui::AppServices::preview(prefs);
  QuitCountingModel model;
  AppDelegate delegate(
      model, [](int) {}, [] { return core::ReferenceClock::now(); });
  const auto quit = [&delegate] { delegate.requestQuit(); };
  Scenes::Options options;
  options.menus = featureMenuHooks(*hub, {{}, {}, quit});
  Scenes scenes(*hub, prefs, options);
  ui::MenuBarWindow popup(*hub, prefs, trayWindowHost(*hub, scenes, quit));

  // The tray's gauge: the main window comes with the diagnosis over it.
  auto buttons = popup.findChildren<QAbstractButton*>();
  // The tooltip is the only thing that identifies the gauge among the popup's buttons.
  const auto gauge = std::find_if(buttons.begin(), buttons.end(), [](QAbstractButton* b) {
    return b->toolTip() == QStringLiteral("Why is my computer slow?");
  });
  ASSERT_NE(gauge, buttons.end());
  (*gauge)->click();
  ASSERT_TRUE(scenes.mainWindow());
  // The same main window serves the rest of the test, so the reference is taken once.
  auto& window = *scenes.mainWindow();
  ASSERT_TRUE(window.slowdownSheet());
  EXPECT_TRUE(window.slowdownSheet()->isVisible());
  EXPECT_EQ(window.slowdownSheet()->title(), "Why is my computer slow?");
  // Dismissed because the next step asks for the same sheet again, by another route.
  window.slowdownSheet()->reject();

  // Quick search's rows, and the tray's own menu item for the report.
  runQuickSearchResult(core::QuickSearchResult::diagnose(), *hub, {});
  // The row goes only through the hub, with no reference to the scenes, and still ends in a sheet
  // on their window.
  ASSERT_TRUE(window.slowdownSheet());
  window.slowdownSheet()->reject();
  runQuickSearchResult(core::QuickSearchResult::nextMac(), *hub, {});
  ASSERT_TRUE(window.nextMacSheet());
  EXPECT_EQ(window.nextMacSheet()->title(), "Your next computer");
  window.nextMacSheet()->reject();
  popup.openNextMac();
  ASSERT_TRUE(window.nextMacSheet());
  window.nextMacSheet()->reject();

  // Help › About Ombrelith names the build's version.
  auto* menus = window.findChild<ui::MenuCommands*>();
  ASSERT_TRUE(menus);
  ASSERT_TRUE(menus->action("About Ombrelith"));
  menus->action("About Ombrelith")->trigger();
  // The action hands back no pointer to its box, so the box is looked for among the visible
  // top-level windows. The search can only run because trigger() returns while the box is open; a
  // box that blocked in exec() would hang the test here.
  QMessageBox* about = nullptr;
  for (auto* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) about = box;
  ASSERT_TRUE(about);
  const auto version = ui::BuildInfo::current().displayVersion();
  // Without a version the text expected below would be a bare "Version ", which could match while
  // naming nothing.
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(about->text(), "Ombrelith");
  EXPECT_EQ(about->informativeText().toStdString(), "Version " + version);
  about->close();
}

// The menus as the program builds them: every item of the program's own
// features is there, none left out for want of its hook.
TEST_F(ProgramWiringFixture, TheMainWindowsMenusHoldEveryFeatureOfTheProgram) {
  auto hub = ui::AppServices::preview(prefs);
  Scenes::Options options;
  // Empty lambdas, not empty functions as in the tests above: each hook counts as present though
  // it does nothing.
  options.menus = featureMenuHooks(*hub, {[] {}, [] {}, [] {}});
  Scenes scenes(*hub, prefs, options);
  scenes.showMainWindow();
  ASSERT_TRUE(scenes.mainWindow());
  auto* menus = scenes.mainWindow()->findChild<ui::MenuCommands*>();
  ASSERT_TRUE(menus);
  for (const char* title : {"Close", "Quit Ombrelith", "Quick Search\u2026", "Clean Keyboard", "Record Activity\u2026",
                            "Last 7 Days\u2026", "Last 30 Days\u2026", "Get Info", "Show in Files", "Quit\u2026",
                            "Force Quit\u2026", "About Ombrelith", "Ombrelith Website"})
    EXPECT_TRUE(menus->action(title)) << title;
  // Stay Awake is a submenu and not a plain action, so it is looked for one level below the menu
  // bar's own menus.
  QStringList submenus;
  for (auto* top : scenes.mainWindow()->menuBar()->actions())
    if (top->menu())
      for (auto* item : top->menu()->actions())
        if (item->menu()) submenus << item->text();
  EXPECT_TRUE(submenus.contains("Stay Awake")) << submenus.join(", ").toStdString();
}

// The gear opens the settings on the pane last chosen; "Customize Tray…"
// opens the tray's own pane, also over a settings window already open.
TEST_F(ProgramWiringFixture, CustomizeTrayOpensTheTraysPane) {
  auto hub = ui::AppServices::preview(prefs);
  Scenes scenes(*hub, prefs, {});
  ui::MenuBarWindow popup(*hub, prefs, trayWindowHost(*hub, scenes, [] {}));
  // Looks the window up at each call, because the test closes it and opens it again. With no
  // window or no tabs it returns null, on which the dynamic_casts below give null too, so the
  // check fails instead of crashing.
  auto shownPane = [&scenes]() -> QWidget* {
    auto* tabs = scenes.settingsWindow() ? scenes.settingsWindow()->findChild<QTabWidget*>() : nullptr;
    return tabs ? tabs->currentWidget() : nullptr;
  };
  QStringList gearItems;
  for (auto* button : popup.findChildren<QToolButton*>())
    if (button->toolTip() == "Settings" && button->menu())
      for (auto* action : button->menu()->actions()) gearItems << action->text();
  // The expected text is decoded as UTF-8 because it ends in an ellipsis character, not three
  // dots.
  EXPECT_TRUE(gearItems.contains(QString::fromUtf8("Customize Tray\u2026"))) << gearItems.join(", ").toStdString();

  // Nothing is stored in the fresh preferences yet, so this opens on the general pane.
  popup.openSettings();
  EXPECT_TRUE(dynamic_cast<ui::GeneralSettings*>(shownPane()));
  popup.customize();
  EXPECT_TRUE(dynamic_cast<ui::MenuBarSettingsPane*>(shownPane()));
  scenes.settingsWindow()->close();
  // No event loop runs here, so a deletion put off by closing the window would stay pending.
  // Sending it now means the next opening has to find its pane from what was stored.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  popup.openSettings();  // the pane chosen last
  EXPECT_TRUE(dynamic_cast<ui::MenuBarSettingsPane*>(shownPane()));
  auto* tabs = scenes.settingsWindow()->findChild<QTabWidget*>();
  // Changes the tab as a click on it would; the choice must reach the preferences at once, with no
  // closing of the window.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(prefs.text(ui::PreferenceKey::settingsTab), "customize");
  EXPECT_TRUE(dynamic_cast<ui::CustomizeSettings*>(shownPane()));
}

// A first run welcomes the user over the main window each time it shows,
// until Get Started; screenshot runs never ask.
TEST_F(ProgramWiringFixture, TheMainWindowPresentsOnboardingUntilItIsFinished) {
  auto hub = ui::AppServices::preview(prefs);
  // Runs background work inline on the calling thread, so none is left outstanding when a check is
  // made.
  hub->setRunner([](std::function<void()> work) { work(); });
  {
    // The block ends these scenes before others are built on the same hub, so two sets never
    // answer the same navigation.
    Scenes::Options options;
    options.screenshotMode = true;
    Scenes scenes(*hub, prefs, options);
    scenes.showMainWindow();
    EXPECT_FALSE(scenes.onboarding());
  }
  Scenes scenes(*hub, prefs, {});
  scenes.showMainWindow();
  auto* sheet = qobject_cast<ui::OnboardingView*>(scenes.onboarding());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->parentWidget(), scenes.mainWindow());
  sheet->close();  // closed without Get Started: asked again next time
  // Lets the closed sheet go before the window is shown again, so that the sheet found next is a
  // new one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Missing and false count alike here: neither means that onboarding is finished.
  EXPECT_FALSE(prefs.boolean(ui::PreferenceKey::hasCompletedOnboarding).value_or(false));
  scenes.showMainWindow();
  sheet = qobject_cast<ui::OnboardingView*>(scenes.onboarding());
  ASSERT_TRUE(sheet);
  sheet->getStarted();
  // One round may post work that only the next one delivers, so a few rounds are run, each
  // followed by the deferred deletions that processEvents() can leave behind.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Compares the optional itself, so a preference that was never written fails as well as one that
  // is false.
  EXPECT_EQ(prefs.boolean(ui::PreferenceKey::hasCompletedOnboarding), true);
  EXPECT_FALSE(scenes.onboarding());
  scenes.showMainWindow();
  EXPECT_FALSE(scenes.onboarding());
}

TEST_F(ProgramWiringFixture, ChosenQuickSearchRowsAndShortcutsGoThroughNavigation) {
  auto hub = ui::AppServices::preview(prefs);
  auto& navigation = hub->navigation();
  int windowRequests = 0;
  // Counts the requests as they are made; no scenes exist in this test, so no window answers them.
  QObject::connect(&navigation, &ui::AppNavigation::openMainWindowRequested, [&windowRequests] { ++windowRequests; });
  int locks = 0;
  const auto lock = [&locks] { ++locks; };

  runQuickSearchResult(core::QuickSearchResult::page({"memory", "Memory"}), *hub, lock);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::memory);
  runQuickSearchResult(core::QuickSearchResult::day(1), *hub, lock);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::history);
  core::ProcessSample process;
  // The page highlights the process by its app and not by its pid, so app is the value that comes
  // back below.
  process.pid = 4242;
  process.app = "org.example.Builder";
  runQuickSearchResult(core::QuickSearchResult::process(process), *hub, lock);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::cpu);
  EXPECT_EQ(navigation.highlightedAppID(), "org.example.Builder");
  runQuickSearchResult(core::QuickSearchResult::cleanKeyboard(), *hub, lock);
  EXPECT_EQ(locks, 1);
  // A page id nobody knows changes nothing.
  runQuickSearchResult(core::QuickSearchResult::page({"nowhere", "Nowhere"}), *hub, lock);
  // Still the page that the process row chose, since neither the keyboard row nor the unknown page
  // moves the selection.
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::cpu);
  // The page, day and process rows account for three; the check is a lower bound, so a row may ask
  // more than once.
  EXPECT_GE(windowRequests, 3);

  // Shortcuts take the same way as the rows: opening a page ends in the hub's selection.
  auto actions = shortcutActions(*hub, lock, [] {});
  actions.openPage(ui::SidebarItem::network);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::network);
}

TEST_F(ProgramWiringFixture, TheHeldAlertsSummarySelectsAlertsAndOpensNoWindow) {
  auto hub = ui::AppServices::preview(prefs);
  auto& navigation = hub->navigation();
  // Taken before the answer, so that an equal value afterwards shows that no window was asked for.
  const auto requests = navigation.openMainWindowRequest();
  alerts::NotificationResponse response;
  response.actionIdentifier = "default";
  // The page named here is all that differs between the two answers in this test; the action is
  // "default" both times.
  response.userInfo[std::string(alerts::AlertDeepLink::pageKey)] = std::string(alerts::AlertDeepLink::alertsPage);
  answerNotification(*hub, response);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::alerts);
  EXPECT_EQ(navigation.openMainWindowRequest(), requests);
  // The history notice still brings its page forward.
  response.userInfo[std::string(alerts::AlertDeepLink::pageKey)] = std::string(alerts::AlertDeepLink::historyPage);
  answerNotification(*hub, response);
  EXPECT_EQ(navigation.selection(), ui::SidebarItem::history);
  EXPECT_GT(navigation.openMainWindowRequest(), requests);
}

TEST_F(ProgramWiringFixture, ACleanKeyboardRequestLocksTheKeyboard) {
  AppShellModel model(prefs, {});
  auto owned = std::make_unique<GrantingKeyboard>();
  // Taken before the move below, after which owned is empty. It stays valid as long as hotKeys,
  // which then owns the keyboard.
  auto* keyboard = owned.get();
  GlobalHotKeys hotKeys(std::move(owned));
  ui::ShortcutStore shortcuts(prefs);
  int panels = 0;
  KeyboardLockController::Presenter presenter;
  presenter.showPanel = [&panels](core::Date, std::function<void()>) { ++panels; };
  KeyboardLockController::Timing timing;
  timing.now = [] { return core::ReferenceClock::now(); };
  // Drops whatever is scheduled, so nothing timed can end the lock before the checks.
  timing.after = [](core::Duration, std::function<void()>) {};
  KeyboardLockController lock(hotKeys, shortcuts, prefs, presenter, timing);

  model.cleanKeyboard();  // nothing joined yet: nothing happens
  EXPECT_FALSE(keyboard->held);
  // Joins the lock to the model through a callback only; the model holds no reference to the
  // controller itself.
  model.setKeyboardLock([&lock] { lock.lock(); });
  model.cleanKeyboard();
  EXPECT_TRUE(lock.isLocked());
  EXPECT_TRUE(keyboard->held);
  EXPECT_EQ(panels, 1);
}

// A report file the desktop hands over is read off the interface thread, as
// Open Report… reads, and lands in the one comparison; one that is no
// report (a pipe here) raises the comparison's alert.
TEST_F(ProgramWiringFixture, AHandedReportFileIsReadOffTheInterfaceThreadIntoTheComparison) {
  AppShellModel model(prefs, {});
  auto& compare = model.hub().models().compareMacs();
  // Fixed values keep the comparison from depending on the machine that runs the test.
  compare.setMachineReader([] { return ui::CompareMacsModel::Machine{"", "Model X", "Chip Y", "Linux"}; });
  std::vector<std::function<void()>> held;
  // Keeps the work instead of running it, which lets the test look at the state between the
  // request and the read.
  model.hub().setRunner([&held](std::function<void()> work) { held.push_back(std::move(work)); });
  // Runs each piece on a thread of its own and joins it, then processes events so that results
  // posted back to this thread arrive. The loop goes on until nothing is held, because a piece or
  // its result may queue more.
  auto runHeld = [&held] {
    while (!held.empty()) {
      // Moved out and erased before it runs: work that adds to held could otherwise move the very
      // element being executed.
      auto work = std::move(held.front());
      held.erase(held.begin());
      std::thread(std::move(work)).join();
      QCoreApplication::processEvents();
    }
  };

  core::MacProfile profile;
  profile.name = "Old laptop";
  profile.days = 7;
  // 86'400 seconds times 7 puts the end at 604'800 seconds, seven days after the reference date,
  // which matches days.
  profile.end = core::dateFromReference(86'400 * 7);
  model.compareProfileFile(folder.write("old laptop.ombrelithreport", *profile.encoded()));
  EXPECT_EQ(held.size(), 1u) << "the file waits for the runner";
  EXPECT_FALSE(compare.other());
  runHeld();
  ASSERT_TRUE(compare.other() && compare.thisMac());
  EXPECT_EQ(compare.other()->name, "Old laptop");
  // This machine's side covers the same seven days as the report it is set against.
  EXPECT_EQ(compare.thisMac()->days, 7);
  EXPECT_TRUE(compare.isPresented());

  // Opening a pipe for reading normally blocks until a writer comes, and none ever does here. A
  // reader that simply opened the file would hang the join in runHeld.
  const auto pipe = folder / "pipe.ombrelithreport";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  model.compareProfileFile(pipe);
  EXPECT_EQ(held.size(), 1u);
  runHeld();
  EXPECT_EQ(compare.problem(), ui::CompareMacsModel::problemText());
  // The failed read raises the problem but leaves the profile loaded earlier in place.
  EXPECT_EQ(compare.other()->name, "Old laptop");
}

}  // namespace program_wiring_tests
}  // namespace ombrelith::shell

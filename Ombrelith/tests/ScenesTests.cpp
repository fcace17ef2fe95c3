/*
 * Drives the window handling of Scenes, mostly through requests to the hub's navigation, and
 * checks which windows, pages, titles and menu texts result. The hub and the preferences belong to
 * the fixture and outlive every Scenes, so a second Scenes in the same test starts from what the
 * first one left behind. No event loop runs here: a test that depends on a deferred deletion or
 * another posted event has to deliver it itself. File choices, timers and close delays are
 * replaced by closures, so no test waits for real time to pass.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenuBar>

#include "Core/Foundation/Preferences.h"
#include "Ombrelith/ProgramWiring.h"
#include "Ombrelith/Scenes.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/DemoTourOverlay.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"
#include "UI/Shell/WindowFrameMemory.h"

namespace ombrelith::shell {
namespace scenes_tests {

// Member order matters: the preferences are built on a path in the folder and the hub on the
// preferences, and destruction runs the other way. A Scenes made in a test body is a local, so it
// goes before all three.
class ScenesFixture : public ::testing::Test {
 protected:
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<ui::AppServices> hub = ui::AppServices::preview(prefs);
};

TEST_F(ScenesFixture, NavigationRequestsOpenOneWindowOnTheAskedPage) {
  Scenes scenes(*hub, prefs, {});
  EXPECT_FALSE(scenes.mainWindow());  // launched in the background: nothing shown yet

  // The request goes to the hub and not to the Scenes; the window is there on return because the
  // Scenes listens to that navigation and acts at once.
  hub->navigation().showHistory(core::ReferenceClock::now());
  ASSERT_TRUE(scenes.mainWindow());
  auto* first = scenes.mainWindow();
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pageTitle(), "History");
  EXPECT_FALSE(first->menuBar()->actions().isEmpty());

  // Asking again brings the same window forward on the new page.
  hub->navigation().open(ui::SidebarItem::cpu);
  EXPECT_EQ(scenes.mainWindow(), first);
  EXPECT_EQ(first->pageTitle(), "CPU");

  // A closed window is gone; the next request makes a new one.
  first->close();
  // Closing only posts the window's deletion, so it is delivered here by its event type. From this
  // point the pointer in first dangles and must not be used.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(scenes.mainWindow());
  // This request names no page, so the new window opens on the page last asked for, CPU, which has
  // outlived the window that showed it.
  hub->navigation().requestMainWindow();
  ASSERT_TRUE(scenes.mainWindow());
  EXPECT_EQ(scenes.mainWindow()->pageTitle(), "CPU");
}

TEST_F(ScenesFixture, ADemonstrationRunsMainWindowRunsTheTour) {
  {
    // The block ends this Scenes before the next is built on the same hub, so that one window
    // owner at a time answers it.
    Scenes scenes(*hub, prefs, {});
    scenes.showMainWindow();
    EXPECT_FALSE(scenes.mainWindow()->demoTour());
  }
  Scenes::Options options;
  options.demoTour = true;
  Scenes scenes(*hub, prefs, options);
  scenes.showMainWindow();
  ASSERT_TRUE(scenes.mainWindow()->demoTour());
  EXPECT_TRUE(scenes.mainWindow()->demoTour()->isVisible());
}

TEST_F(ScenesFixture, TheFrameIsSavedOnCloseAndNotInScreenshotRuns) {
  {
    Scenes scenes(*hub, prefs, {});
    hub->navigation().requestMainWindow();
    scenes.mainWindow()->resize(900, 600);
    scenes.mainWindow()->close();
  }
  // Kept whole, as the screenshot run below must leave exactly this text in place.
  const auto text = prefs.text(ui::PreferenceKey::mainWindowFrame);
  ASSERT_TRUE(text);
  const auto stored = ui::parseWindowFrame(*text);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->frame.width, 900);
  EXPECT_EQ(stored->frame.height, 600);

  Scenes::Options screenshot;
  screenshot.screenshotMode = true;
  Scenes scenes(*hub, prefs, screenshot);
  hub->navigation().requestMainWindow();
  // This tells something only while a window's default width is not 900.
  EXPECT_NE(scenes.mainWindow()->width(), 900);  // the remembered frame is not applied
  scenes.mainWindow()->resize(1000, 700);
  scenes.mainWindow()->close();
  // The window closed at 1000 by 700, so a save would have changed the stored text.
  EXPECT_EQ(prefs.text(ui::PreferenceKey::mainWindowFrame), text);
}

TEST_F(ScenesFixture, TheProgramsPagesAreTheMetricViewsAndEveryOtherPageItsOwn) {
  Scenes::Options options;
  options.pages = programPages();
  Scenes scenes(*hub, prefs, options);
  struct Case {
    ui::SidebarItem item;
    bool metricPage;
    bool placeholder;
  };
  for (const auto& [item, metricPage, placeholder] :
       {Case{ui::SidebarItem::cpu, true, false}, Case{ui::SidebarItem::memory, true, false},
        Case{ui::SidebarItem::devices, false, false}, Case{ui::SidebarItem::history, false, false},
        Case{ui::SidebarItem::projects, false, false}, Case{ui::SidebarItem::alerts, false, false},
        Case{ui::SidebarItem::checkup, false, false}, Case{ui::SidebarItem::agents, false, false}}) {
    SCOPED_TRACE(ui::title(item));
    hub->navigation().open(item);
    ASSERT_TRUE(scenes.mainWindow());
    auto* page = scenes.mainWindow()->page();
    ASSERT_TRUE(page);
    // Checks both directions: the CPU page must be a MetricTabPage, and the devices page must not
    // be one.
    EXPECT_EQ(qobject_cast<ui::MetricTabPage*>(page) != nullptr, metricPage);
    EXPECT_EQ(page->objectName() == QStringLiteral("placeholderPage"), placeholder);
  }
}

TEST_F(ScenesFixture, TheRecordCommandStartsAndStopsTheHubsRecordingAndFollowsItInItsTitle) {
  std::vector<std::filesystem::path> shown;
  int asked = 0;
  ui::RecordingModel::Services scripted;
  scripted.chooser = [&](const std::string&, const std::optional<std::filesystem::path>&) {
    ++asked;
    return std::optional(folder / "activity.csv");
  };
  scripted.showFile = [&](const std::filesystem::path& path, std::function<void()>) { shown.push_back(path); };
  // Drops each callback, so nothing the model schedules through this timer ever runs.
  scripted.timer = [](core::Duration, std::function<void()>) {};
  auto& recording = hub->models().recording();
  recording.useServices(scripted);

  Scenes scenes(*hub, prefs, {});
  hub->navigation().requestMainWindow();
  QAction* command = nullptr;
  // The command is looked up by its shortcut because its text changes while a recording runs.
  for (auto* menu : scenes.mainWindow()->menuBar()->actions())
    for (auto* item : menu->menu()->actions())
      if (item->shortcut() == QKeySequence(QStringLiteral("Ctrl+Alt+R"))) command = item;
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->text(), "Record Activity\u2026");

  command->trigger();
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(recording.isRecording());
  EXPECT_EQ(command->text(), "Stop Recording");

  command->trigger();
  EXPECT_FALSE(recording.isRecording());
  EXPECT_EQ(command->text(), "Record Activity\u2026");
  EXPECT_EQ(shown, std::vector<std::filesystem::path>{folder / "activity.csv"});
  EXPECT_EQ(hub->toast(), "Recording saved: 0 readings in activity.csv");  // the hub's toast shows the outcome
}

namespace scenes_close_tests {

struct Waits {
  std::vector<std::pair<core::Duration, std::function<void()>>> calls;
  std::function<void(core::Duration, std::function<void()>)> after() {
    // The closure holds a pointer to this object, so a Waits must stay in place for as long as a
    // Scenes may call it. It only notes the delay and the callback; the test decides when to fire.
    return [this](core::Duration delay, std::function<void()> fire) { calls.emplace_back(delay, std::move(fire)); };
  }
};

// The stored appearance dresses every window from launch, and a new choice
// shows at once on the windows already open.
TEST_F(ScenesFixture, TheAppearanceChoiceDressesEveryWindowAndFollowsAChange) {
  // Stored before the Scenes exists, to show that the first windows already take it.
  ASSERT_TRUE(prefs.setText(std::string(ui::PreferenceKey::appearance), "dark"));
  {
    Scenes scenes(*hub, prefs, {});
    scenes.showMainWindow();
    scenes.showSettings();
    ASSERT_NE(scenes.mainWindow(), nullptr);
    EXPECT_EQ(scenes.mainWindow()->scheme(), ui::ColorScheme::dark);
    const QColor dark = ui::Tokens::Colors::palette(ui::ColorScheme::dark).color(QPalette::Window);
    const QColor light = ui::Tokens::Colors::palette(ui::ColorScheme::light).color(QPalette::Window);
    EXPECT_EQ(scenes.settingsWindow()->palette().color(QPalette::Window), dark);

    ASSERT_TRUE(prefs.setText(std::string(ui::PreferenceKey::appearance), "light"));
    // Delivers what the change has posted, so that the windows are compared after they have been
    // restyled.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(scenes.mainWindow()->scheme(), ui::ColorScheme::light);
    EXPECT_EQ(scenes.settingsWindow()->palette().color(QPalette::Window), light);
    EXPECT_EQ(ui::desktopColorScheme(), ui::ColorScheme::light);
  }
  // The override belongs to neither the hub nor the preferences, so it is cleared here or it would
  // carry over into later tests in this process.
  ui::overrideColorScheme(std::nullopt);
}

class CloseAfterFixture : public ScenesFixture {
 protected:
  Waits waits;
  std::unique_ptr<Scenes> scenes() {
    Scenes::Options options;
    options.after = waits.after();
    return std::make_unique<Scenes>(*hub, prefs, std::move(options));
  }
};

TEST_F(CloseAfterFixture, AMeasurementRunClosesTheWindowAfterEachShowing) {
  prefs.setInteger(Scenes::closeAfterKey, 3);
  auto made = scenes();
  hub->navigation().requestMainWindow();
  ASSERT_EQ(waits.calls.size(), 1u);
  EXPECT_EQ(waits.calls[0].first, std::chrono::seconds(3));
  waits.calls[0].second();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(made->mainWindow());

  // Hidden before its time, a showing's wait ends without closing anything;
  // the next showing waits again.
  hub->navigation().requestMainWindow();
  auto* window = made->mainWindow();
  ASSERT_TRUE(window);
  window->hide();
  window->show();
  // Call 0 came from the first window, call 1 from the second window's first showing, and call 2
  // from its showing again after the hide.
  ASSERT_EQ(waits.calls.size(), 3u);
  waits.calls[1].second();
  EXPECT_TRUE(window->isVisible());
  waits.calls[2].second();
  // The pointer can still be read because the closed window's deferred deletion has not been
  // delivered yet.
  EXPECT_FALSE(window->isVisible());
}

TEST_F(CloseAfterFixture, TheWindowStaysWithoutAWholePositiveDelay) {
  for (const char* stored : {"", "0", "-2", "soon"}) {
    SCOPED_TRACE(stored);
    // The first pass writes nothing and so runs with the key absent. It has to come first, since
    // later passes leave their value in the same preferences.
    if (*stored) prefs.setText(Scenes::closeAfterKey, stored);
    auto made = scenes();
    hub->navigation().requestMainWindow();
    EXPECT_TRUE(waits.calls.empty());
  }
  prefs.setText(Scenes::closeAfterKey, "2");  // as "-MeasureCloseAfter 2" may give it
  auto made = scenes();
  hub->navigation().requestMainWindow();
  // The waits are shared by all the passes above, so a count of one also shows that none of them
  // scheduled a close.
  ASSERT_EQ(waits.calls.size(), 1u);
  EXPECT_EQ(waits.calls[0].first, std::chrono::seconds(2));
}

}  // namespace scenes_close_tests
}  // namespace scenes_tests
}  // namespace ombrelith::shell

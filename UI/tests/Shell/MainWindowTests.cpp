/*
 * Checks the main window in two layers: first the rules behind it as plain functions fed from
 * tables (page titles, toolbar layout, subtitle, frame placement), then real windows and menus
 * built on a preview service hub. Windows, toolbars and menus aren't wired to each other here;
 * they meet in the hub's navigation, metrics and models, so a test changes one of those, or
 * triggers an action, and reads the result on the other side. Tests that need exact live figures
 * swap in a silent snapshot source before building the window. Some changes arrive queued, so
 * those tests run the event loop before they look.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SystemName.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Pages/Metrics/MetricTabPage.h"
#include "UI/Pages/NextMac/NextMacSheet.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/DemoTourOverlay.h"
#include "UI/Shell/LiveSubtitle.h"
#include "UI/Shell/MainToolbar.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/PageFactory.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingModel.h"
#include "UI/Shell/WhatsNewSheet.h"
#include "UI/Shell/WindowFrameMemory.h"

namespace ombrelith::ui {
namespace main_window_tests {

using Selection = std::optional<AppListSelection>;

// A source that delivers only what the test publishes.
class QuietSnapshotSource final : public core::SnapshotSource {
 public:
  // Hands each caller its own subscription to the broadcaster. Nothing arrives until a test
  // publishes, so a window can be held in the state before its first snapshot for as long as
  // needed.
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override {
    return broadcaster.subscribe(std::move(onArrival));
  }
  // The cadence has nothing to act on, as no timer drives this source.
  void setCadence(core::SamplingCadence) override {}
  // Public so that a test can publish through it while the hub holds the source.
  core::LatestValueBroadcaster<core::SharedSnapshot> broadcaster;
};

// An app's row is selected by its identifier alone.
Selection appSelection(std::string id) { return AppListSelection{AppListSelection::App{std::move(id)}}; }
// The identifier is that of the app the process belongs to. A pid with "system" is therefore one
// process of the system, which the rules treat differently from the system's own row.
Selection processSelection(std::int32_t pid, std::string id) {
  return AppListSelection{AppListSelection::Process{pid, std::move(id)}};
}

// ---- pages ----------------------------------------------------------------------

TEST(SidebarItems, IdentifiersAreExactAndTheVolumePageIsTitledSound) {
  // Lookup is by exact identifier: a capital letter, the shown title in place of the identifier,
  // and empty text each give no page.
  EXPECT_FALSE(core::fromString<SidebarItem>("Overview"));
  EXPECT_FALSE(core::fromString<SidebarItem>("sound"));
  EXPECT_FALSE(core::fromString<SidebarItem>(""));
  EXPECT_EQ(core::fromString<SidebarItem>("volume"), SidebarItem::volume);
  EXPECT_EQ(title(SidebarItem::volume), "Sound");
  // A new page changes this number and with it the 16 and 17 rows and menu entries counted further
  // down, which are this total without and with Sound.
  EXPECT_EQ(core::allCases<SidebarItem>().size(), 17u);
}

// The one-argument forms must agree with the forms told that a battery is present, so callers that
// don't know the hardware read "Battery".
TEST(SidebarItems, ABatterylessMachineCallsOnlyTheBatteryPageEnergy) {
  for (auto item : core::allCases<SidebarItem>()) {
    const bool battery = item == SidebarItem::battery;
    EXPECT_EQ(title(item, true), title(item)) << core::toString(item);
    EXPECT_EQ(symbol(item, true), symbol(item));
    // Compares two truth values: for the battery page the titles must differ (false on both
    // sides), for each other page they must match (true on both sides).
    EXPECT_EQ(title(item, false) == title(item), !battery) << core::toString(item);
    EXPECT_EQ(symbol(item, false) == symbol(item), !battery);
  }
  EXPECT_EQ(title(SidebarItem::battery, false), "Energy");
  EXPECT_EQ(symbol(SidebarItem::battery, false), "bolt");
  EXPECT_EQ(symbol(SidebarItem::battery, true), "battery.75percent");
  // Only the wording and the symbol change; the page still leads to the same metric tab.
  EXPECT_EQ(metricTab(SidebarItem::battery), MetricTab::battery);
}

TEST(SidebarItems, SectionsMetricTabsAndHeaders) {
  // The first section has no header, which shows as an empty optional and not as empty text.
  EXPECT_FALSE(title(SidebarSection::top));
  EXPECT_EQ(title(SidebarSection::metrics), "Metrics");
  EXPECT_EQ(title(SidebarSection::more), "More");
  int metricPages = 0;
  for (auto item : core::allCases<SidebarItem>()) {
    // The tab and the section come from two separate functions. A page added to one and not the
    // other fails here under its own name.
    EXPECT_EQ(metricTab(item).has_value(), section(item) == SidebarSection::metrics) << core::toString(item);
    metricPages += metricTab(item).has_value();
  }
  // The loop above would also pass if neither function knew a metric page, so the number is pinned
  // as well.
  EXPECT_EQ(metricPages, 6);
  EXPECT_FALSE(metricTab(SidebarItem::history));
  EXPECT_EQ(section(SidebarItem::checkup), SidebarSection::top);
}

TEST(SidebarItems, MetricPagesFollowThePaletteAndTheOthersKeepTheirColour) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  Customization style(prefs);
  // tint() takes no customization, so the style is installed for the tokens as a whole. It is a
  // local object and has to be taken out again before it goes.
  Tokens::useCustomization(&style);
  const auto light = ColorScheme::light;
  // Before the palette changes, a metric page and another page share a colour. That makes the
  // later checks telling: the one turns grey while the other stays as it was.
  EXPECT_EQ(tint(SidebarItem::cpu, light), tint(SidebarItem::overview, light));  // both blue
  EXPECT_EQ(tint(SidebarItem::devices, light), tint(SidebarItem::history, light));
  const auto overview = tint(SidebarItem::overview, light);
  const auto alerts = tint(SidebarItem::alerts, light);
  style.setPalette(MetricPalette::graphite);
  for (auto item : core::allCases<SidebarItem>()) {
    if (!metricTab(item)) continue;
    const auto colour = tint(item, light);
    // Equal red and green stand for a grey; the bounds below allow the shades from 0.49 to 0.71 of
    // full brightness.
    EXPECT_EQ(colour.red(), colour.green()) << core::toString(item);
    EXPECT_GE(colour.redF(), 0.49);
    EXPECT_LE(colour.redF(), 0.71);
  }
  EXPECT_EQ(tint(SidebarItem::overview, light), overview);
  EXPECT_EQ(tint(SidebarItem::alerts, light), alerts);
  // Without this the tokens would go on pointing at a style that ends with this test. The checks
  // above are EXPECTs, which carry on after a failure, so this line is still reached.
  Tokens::useCustomization(nullptr);
}

// ---- rules of the window, the toolbar and the menus ------------------------------

TEST(MainWindowRules, SidebarSectionsKeepTheOrderAndHideSoundWithoutPerAppVolume) {
  const auto off = sidebarGroups(false);
  // Fatal, as the lines below index the groups.
  ASSERT_EQ(off.size(), 3u);
  EXPECT_EQ(off[0].items, (std::vector<SidebarItem>{SidebarItem::overview, SidebarItem::checkup}));
  EXPECT_EQ(off[1].items.size(), 6u);
  // With Sound hidden the rows are 2 + 6 + 8 = 16; showing it makes the last group 9 and the total
  // 17.
  EXPECT_EQ(off[2].items.size(), 8u);
  const auto on = sidebarGroups(true);
  ASSERT_EQ(on[2].items.size(), 9u);
  EXPECT_EQ(on[2].items[5], SidebarItem::volume);  // between Security and Devices
  EXPECT_EQ(on[2].items[4], SidebarItem::security);
}

TEST(MainWindowRules, TheAlertsBadgeCountsTodaysAlertsInTheLocalDay) {
  const core::LocalCalendar paris("Europe/Paris");
  // Paris is an hour ahead of UTC on this date, so 00:30 on the 9th is 23:30 UTC on the 8th. All
  // five alerts fall on 8 March in UTC: counting by the UTC day would give 5 where the local day
  // gives 3.
  const auto now = paris.date(2026, 3, 9, 0, 30);
  std::vector<core::Alert> alerts(5);
  alerts[0].firedAt = paris.date(2026, 3, 9, 0, 5);
  alerts[1].firedAt = paris.date(2026, 3, 9, 0, 10);
  alerts[2].firedAt = paris.date(2026, 3, 9, 0, 20);
  alerts[3].firedAt = paris.date(2026, 3, 8, 23, 59);  // yesterday, though the same UTC day
  alerts[4].firedAt = paris.date(2026, 3, 8, 12, 0);
  EXPECT_EQ(alertsToday(alerts, now, paris), 3);
  EXPECT_EQ(alertsToday({alerts[3], alerts[4]}, now, paris), 0);
}

TEST(MainWindowRules, SubtitleFromAScriptedSnapshot) {
  core::Snapshot snapshot;
  snapshot.apps.resize(3);
  snapshot.processCount = 412;
  // 11,107 seconds: the subtitle gives hours and minutes and drops the 7 seconds left over.
  snapshot.system.uptime = std::chrono::seconds(3 * 3600 + 5 * 60 + 7);
  // A null snapshot leaves no figures to show. Simulated data puts its label first and leaves out
  // the uptime; a screenshot cancels that, so the text reads as for a real run, or is empty when
  // there is no snapshot.
  struct Case {
    const core::Snapshot* snapshot;
    bool simulated;
    bool screenshot;
    std::string expected;
  } cases[] = {
      {nullptr, false, false, ""},
      {nullptr, true, false, "Simulated data"},
      {nullptr, true, true, ""},
      {&snapshot, false, false, "3 apps \u00B7 412 processes \u00B7 Up 3h 5m"},
      {&snapshot, true, false, "Simulated data \u00B7 3 apps \u00B7 412 processes"},
      {&snapshot, true, true, "3 apps \u00B7 412 processes \u00B7 Up 3h 5m"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(liveSubtitleText(c.snapshot, c.simulated, c.screenshot), c.expected)
        << c.simulated << c.screenshot << (c.snapshot != nullptr);

  // The counts take the noun's form for their number.
  struct Count {
    std::size_t apps;
    std::int64_t processes;
    const char* expected;
  } counts[] = {
      {0, 0, "0 apps \u00B7 0 processes"}, {1, 1, "1 app \u00B7 1 process"}, {2, 2, "2 apps \u00B7 2 processes"}};
  // Both flags are set, which picks the form without the label and with the uptime still held from
  // above. Zero takes the plural, and only exactly one takes the singular.
  for (const auto& c : counts) {
    snapshot.apps.resize(c.apps);
    snapshot.processCount = c.processes;
    EXPECT_EQ(liveSubtitleText(&snapshot, true, true), std::string(c.expected) + " \u00B7 Up 3h 5m") << c.apps;
  }
}

TEST(MainWindowRules, ToolbarItemsFollowThePage) {
  using P = SidebarItem;
  // The expected layout is derived from the page's kind: metric pages have the selection buttons,
  // search, range and share, History has the range alone and Overview the share alone. Diagnose is
  // on every page.
  for (auto page : core::allCases<SidebarItem>()) {
    const auto layout = toolbarLayout(page, false);
    const bool metric = metricTab(page).has_value();
    EXPECT_TRUE(layout.diagnose);
    EXPECT_EQ(layout.selectionButtons, metric) << core::toString(page);
    EXPECT_EQ(layout.search, metric);
    EXPECT_EQ(layout.rangePicker, metric || page == P::history) << core::toString(page);
    EXPECT_EQ(layout.share, metric || page == P::overview) << core::toString(page);
    EXPECT_FALSE(layout.recordingIndicator);
  }
  // Storage has none of the page-dependent items, so the indicator shows as depending on the
  // recording and not on the kind of page.
  EXPECT_TRUE(toolbarLayout(P::storage, true).recordingIndicator);
}

TEST(MainWindowRules, WhatTheSelectionAllows) {
  const auto own = static_cast<std::int32_t>(::getpid());
  // The rows fix these rules: no selection and the system's own row allow nothing, a process can
  // be inspected but not revealed, and a process of the system can be quit only with the right to
  // signal any process. Even with that right, pid 1 and this program's own pid can't be quit.
  struct Case {
    Selection selection;
    bool signalsAnyProcess;
    SelectionActions expected;  // inspect, reveal, quit
  } cases[] = {
      {std::nullopt, true, {false, false, false}},
      {appSelection("system"), false, {false, false, false}},
      {appSelection("system"), true, {false, false, false}},
      {processSelection(120, "system"), false, {true, false, false}},
      // Run as root, one of the system's processes is quit as its details allow.
      {processSelection(120, "system"), true, {true, false, true}},
      {appSelection("org.gnome.Nautilus"), false, {true, true, true}},
      {processSelection(4120, "org.gnome.Nautilus"), false, {true, false, true}},
      {processSelection(1, "org.gnome.Nautilus"), true, {true, false, false}},
      {processSelection(own, "org.gnome.Nautilus"), true, {true, false, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(selectionActions(c.selection, c.signalsAnyProcess), c.expected);
}

TEST(MainWindowRules, PageMenuShortcutsStopAtTheNinthPage) {
  for (bool volume : {false, true}) {
    const auto items = pageMenuItems(volume);
    ASSERT_EQ(items.size(), volume ? 17u : 16u);
    for (const auto& entry : items) {
      // Positions count from zero and digits from one: position 0 has digit 1, position 8 has
      // digit 9, and position 9 has none, since the digit keys for pages run out there.
      EXPECT_EQ(entry.shortcutDigit.has_value(), entry.position < 9);
      if (entry.shortcutDigit) {
        EXPECT_EQ(*entry.shortcutDigit, entry.position + 1);
      }
    }
    // Two top pages and six metric pages come before it, so index 8 is the first page of the last
    // section and the last one with a digit.
    EXPECT_EQ(items[8].item, SidebarItem::projects);
    EXPECT_EQ(items[7].shortcutDigit, 8);
  }
  // 2 + 6 + 5 = 13, the same place Sound takes in the sidebar. It is past the ninth page, so
  // turning it on moves no shortcut.
  EXPECT_EQ(pageMenuItems(true)[13].item, SidebarItem::volume);
}

// ---- frame memory -------------------------------------------------------------------

TEST(WindowFrames, StoredTextIsReadStrictly) {
  // The negative y must survive the round trip: a screen above the primary one has negative
  // coordinates.
  const StoredWindowFrame stored{{100, -20, 1100, 720}, {0, 0, 1920, 1080}};
  EXPECT_EQ(parseWindowFrame(formatWindowFrame(stored)), stored);
  // Each text breaks one rule: too few or too many numbers, a zero width, a negative height, a
  // doubled or trailing space, letters, a number past 32 bits, one that fits but is beyond the
  // accepted range, and a fraction. Each yields no frame, not a partly read one.
  for (std::string_view bad : {"", "1 2 3 4 5 6 7", "1 2 3 4 5 6 7 8 9", "1 2 0 4 5 6 7 8", "1 2 3 4 5 6 7 -8",
                               "1  2 3 4 5 6 7 8", "1 2 3 4 5 6 7 8 ", "a b c d e f g h", "1 2 3 4 5 6 7 99999999999",
                               "1 2 3 4 5 6 7 2000000", "1.5 2 3 4 5 6 7 8"})
    EXPECT_FALSE(parseWindowFrame(bad)) << bad;
}

TEST(WindowFrames, PlacementOnTheScreensThereAreNow) {
  // The first rectangle is the whole screen and the second the part free for windows; the laptop
  // keeps 32 pixels at its top for itself.
  const ScreenArea laptop{{0, 0, 1440, 900}, {0, 32, 1440, 868}};
  const ScreenArea external{{1440, 0, 2560, 1440}, {1440, 0, 2560, 1440}};
  const std::vector<ScreenArea> both{laptop, external};
  const std::vector<ScreenArea> laptopOnly{laptop};
  // A frame that can't be kept is centred in the free part of the primary screen: x = (1440 -
  // 1100) / 2 = 170 and y = 32 + (868 - 720) / 2 = 106. Size and position are judged apart, so the
  // tiny and the oversized frame change their size but keep their corner.
  struct Case {
    const char* name;
    StoredWindowFrame stored;
    // Null stands for no screens at all, in which case no frame is given.
    const std::vector<ScreenArea>* screens;
    std::optional<FrameRect> expected;
  } cases[] = {
      {"kept where it was", {{1600, 100, 1100, 720}, external.geometry}, &both, FrameRect{1600, 100, 1100, 720}},
      {"its screen is gone: size kept, centred on the primary",
       {{1600, 100, 1100, 720}, external.geometry},
       &laptopOnly,
       FrameRect{170, 106, 1100, 720}},
      {"partly off the screen with the title bar reachable",
       {{900, 300, 1100, 720}, laptop.geometry},
       &both,
       FrameRect{900, 300, 1100, 720}},
      {"title bar above every screen",
       {{100, -300, 1100, 720}, laptop.geometry},
       &both,
       FrameRect{170, 106, 1100, 720}},
      {"tiny size grows to the minimum", {{10, 40, 50, 20}, laptop.geometry}, &both, FrameRect{10, 40, 760, 520}},
      {"larger than the screen shrinks to it",
       {{0, 40, 4000, 3000}, laptop.geometry},
       &both,
       FrameRect{0, 40, 1440, 868}},
      {"no screens at all", {{0, 40, 1100, 720}, laptop.geometry}, nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both branches name the span type, because a conditional needs one common type and the null
    // pointer of the last case must not be dereferenced.
    const std::span<const ScreenArea> screens =
        c.screens ? std::span<const ScreenArea>(*c.screens) : std::span<const ScreenArea>();
    // The window's own minimum size is passed in; the tiny 50 by 20 frame grows to exactly these
    // two values.
    EXPECT_EQ(placeWindowFrame(c.stored, screens, MainWindow::minimumWidth, MainWindow::minimumHeight), c.expected)
        << c.name;
  }
}

// ---- the window with the preview hub ----------------------------------------------

class MainWindowFixture : public ::testing::Test {
 protected:
  // The colour scheme is fixed so that the windows don't depend on the desktop the tests run on.
  void SetUp() override {
    overrideColorScheme(ColorScheme::light);
    hub = AppServices::preview(prefs);
  }
  // Runs after a failed ASSERT in the test body too, so the forced scheme doesn't carry over into
  // the next test.
  void TearDown() override { overrideColorScheme(std::nullopt); }

  // Returns at once if a snapshot is already there, and otherwise waits up to five seconds for
  // one. A fatal failure in here leaves only this helper; the test that called it carries on.
  void waitForSnapshot() {
    QSignalSpy delivered(&hub->metrics(), &LiveMetrics::snapshotChanged);
    ASSERT_TRUE(hub->metrics().snapshot() || delivered.wait(5000));
  }

  // The order matters: members go in reverse, so the hub is destroyed before the preferences it
  // was built on, and those before the folder that holds their file. Windows are locals of the
  // tests and go before all three.
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub;
};

TEST_F(MainWindowFixture, TheRecordingIndicatorShowsWhileRecordingAndStopsIt) {
  std::vector<std::filesystem::path> shown;
  // Stands in for the desktop: the file that would be shown is noted down, and the timer drops its
  // callback, so no timed step of the recording runs.
  RecordingModel::Services scripted;
  scripted.showFile = [&](const std::filesystem::path& path, std::function<void()>) { shown.push_back(path); };
  scripted.timer = [](core::Duration, std::function<void()>) {};
  // Put in place before recording begins, so that the real file manager isn't opened.
  hub->models().recording().useServices(scripted);
  MainWindow window(*hub, prefs, {});
  auto* indicator = window.toolbar().recordingAction();
  EXPECT_FALSE(indicator->isVisible());
  hub->models().recording().begin(folder / "activity.csv", nullptr, core::ReferenceClock::now());
  EXPECT_TRUE(indicator->isVisible());
  // One click both stops the recording and shows its file; the list below proves that the file was
  // shown exactly once.
  indicator->trigger();
  EXPECT_FALSE(hub->models().recording().isRecording());
  EXPECT_FALSE(indicator->isVisible());
  EXPECT_EQ(shown, std::vector<std::filesystem::path>{folder / "activity.csv"});
}

TEST_F(MainWindowFixture, SidebarRowsFollowPerAppVolumeAndTheSelection) {
  MainWindow window(*hub, prefs, {});
  // The preference is unset in the fresh folder, which counts as off: all 17 pages but Sound.
  EXPECT_EQ(window.sidebarItems().size(), 16u);
  hub->navigation().setSelection(SidebarItem::volume);
  EXPECT_EQ(window.pageTitle(), "Sound");  // the page shows though its row is hidden
  ASSERT_TRUE(window.page());
  (void)prefs.setBool("perAppVolume", true);
  // The window learns of the changed preference through the event loop; the rows read before this
  // would still be the old ones.
  QCoreApplication::processEvents();
  const auto rows = window.sidebarItems();
  ASSERT_EQ(rows.size(), 17u);
  EXPECT_EQ(rows[13], SidebarItem::volume);
  // The page was open before its row existed, so the rebuilt list has to select the new row for
  // the page already shown.
  ASSERT_TRUE(window.sidebar().currentItem());
  EXPECT_EQ(window.sidebar().currentItem()->text(), "Sound");

  // Choosing a row moves the navigation; the window follows back and forth.
  window.sidebar().setCurrentRow(window.sidebar().count() - 1);
  // The last row is History. Setting the row from code goes through the same path as a click and
  // becomes a step that Back can undo.
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::history);
  hub->navigation().goBack();
  EXPECT_EQ(window.pageTitle(), "Sound");
}

// The toolbar's buttons are in the Tab order, and its search field and
// range segments read as what they are.
TEST_F(MainWindowFixture, TheToolbarIsReachedWithTabAndNamed) {
  // The window is shown before the walk, because widgets of a window not yet shown count as not
  // visible and would all be passed over.
  MainWindow window(*hub, prefs, {});
  hub->navigation().setSelection(SidebarItem::cpu);
  window.show();
  QCoreApplication::processEvents();
  QStringList reached;
  // The focus chain is a ring, so starting after the sidebar and stopping on meeting it again
  // visits each widget once. Kept are those Tab can stop at: visible, enabled, taking focus by
  // Tab, and inside the toolbar.
  for (QWidget* at = window.sidebar().nextInFocusChain(); at != &window.sidebar(); at = at->nextInFocusChain())
    if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) && window.toolbar().isAncestorOf(at))
      reached << QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name);
  for (const auto* name : {"Diagnose", "12 h", "1 y", "Share", "Search apps"})
    EXPECT_TRUE(reached.contains(QString::fromUtf8(name))) << name << " in " << reached.join(u'|').toStdString();
  for (auto* button : window.toolbar().findChildren<QToolButton*>()) {
    if (button->text() == QStringLiteral("12 h")) {
      // The name of the segment is just "12 h", which says little when read aloud; the description
      // tells what the figure belongs to.
      EXPECT_EQ(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Description),
                QStringLiteral("History range"));
    }
  }
}

TEST_F(MainWindowFixture, APageLeftBehindGoesWithTheWindow) {
  // Declared outside the block so that it can be read after the window is gone; a QPointer becomes
  // null when its widget is destroyed.
  QPointer<QWidget> left;
  {
    MainWindow window(*hub, prefs, {});
    hub->navigation().setSelection(SidebarItem::cpu);
    left = window.page();
    hub->navigation().setSelection(SidebarItem::memory);
    ASSERT_TRUE(left);  // its deletion waits for the event loop
    EXPECT_FALSE(left->isVisible());
  }
  // No events were run since the page change, so the waiting deletion can't have done this: the
  // page was destroyed together with the window.
  EXPECT_FALSE(left);
}

TEST_F(MainWindowFixture, TheAlertsBadgeCountsOnlyTodaysAlerts) {
  core::Alert today;
  today.firedAt = core::ReferenceClock::now();
  core::Alert old = today;
  // Three whole days back is another calendar day at whatever hour the test runs.
  old.firedAt -= std::chrono::hours(24 * 3);
  // Both alerts are added before the window exists, so the badge has to count what is already
  // there and not just what arrives later.
  hub->addRecentAlert(old);
  hub->addRecentAlert(today);
  MainWindow window(*hub, prefs, {});
  EXPECT_EQ(window.badge(SidebarItem::alerts), 1);
  EXPECT_EQ(window.badge(SidebarItem::cpu), 0);
}

// The hub's toast is drawn over every page, the metric pages included, on
// top of the page and within the window; it follows a page change.
TEST_F(MainWindowFixture, AToastIsSeenOnEveryPage) {
  MainWindow::Options options;
  // The real pages are built here, since it is their widgets that could cover the toast.
  options.pages = makePage;
  MainWindow window(*hub, prefs, options);
  // The smallest window leaves the toast the least room.
  window.resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
  window.show();
  auto* toast = window.findChild<QLabel*>(QStringLiteral("toast"));
  ASSERT_TRUE(toast);
  for (auto item : core::allCases<SidebarItem>()) {
    hub->navigation().setSelection(item);
    // The text differs for each page, so a toast left from the page before can't pass for the new
    // one.
    const auto text = "Saved to Downloads: " + std::string(core::toString(item));
    hub->showToast(text);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.shownToast(), QString::fromStdString(text)) << core::toString(item);
    EXPECT_TRUE(toast->isVisible()) << core::toString(item);
    EXPECT_TRUE(window.rect().contains(toast->geometry())) << core::toString(item);
    // childAt() gives the topmost widget at a point. If the page had been raised over the toast,
    // one of the page's widgets would be found at the toast's centre.
    EXPECT_EQ(window.childAt(toast->geometry().center()), toast) << core::toString(item) << ": covered";
  }
  hub->showToast("Stopped");
  hub->navigation().setSelection(SidebarItem::cpu);
  EXPECT_EQ(window.shownToast(), "Stopped");  // a page change keeps it
}

// Save Image to Downloads on a home folder of its own: the status image in
// the XDG download folder, made when missing, and a toast naming the file or
// saying it could not go there.
TEST_F(MainWindowFixture, SaveImageGoesToTheXDGDownloadFolderAndSaysWhere) {
  // Puts the environment back when the test ends, also when an ASSERT returns early. It is
  // declared before the window and so destroyed after it: the window sees the test's home folder
  // for its whole life.
  struct Restore {
    std::map<std::string, std::optional<std::string>> saved;
    void set(const char* name, const std::string& value) {
      const char* old = std::getenv(name);
      // emplace() leaves an existing entry alone, so if a name is set twice the value from before
      // the test is the one kept. An empty optional records that the variable was unset, which
      // differs from being set to empty text.
      saved.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name, value.c_str(), 1);
    }
    ~Restore() {
      for (const auto& [name, value] : saved)
        value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
  } environment;
  // Both variables must move: the configuration folder may be set apart from the home folder, and
  // the user's own folder settings would then still be read.
  const auto home = folder / "home";
  std::filesystem::create_directories(home / ".config");
  environment.set("HOME", home.string());
  environment.set("XDG_CONFIG_HOME", (home / ".config").string());

  MainWindow window(*hub, prefs, {});
  QAction* save = nullptr;
  for (auto* action : window.toolbar().findChildren<QAction*>())
    if (action->text() == "Save Image to Downloads") save = action;
  ASSERT_TRUE(save);
  auto pngsIn = [](const std::filesystem::path& place) {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that doesn't exist gives an empty range and no exception, so a
    // save that went nowhere shows as a list of no names.
    for (const auto& entry : std::filesystem::directory_iterator(place, error))
      if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    return names;
  };

  waitForSnapshot();  // the image shows the live figures
  save->trigger();    // no ~/Downloads yet
  auto saved = pngsIn(home / "Downloads");
  // Fatal, as the name is read from the list below. The toast is printed on failure because it
  // carries the reason.
  ASSERT_EQ(saved.size(), 1u) << hub->toast().value_or("no toast");
  EXPECT_EQ(hub->toast(), "Saved \u201C" + saved[0] + "\u201D to Downloads.");
  EXPECT_TRUE(saved[0].starts_with("Ombrelith ")) << saved[0];

  // The desktop's own settings file now names another folder. The same window saves there on the
  // next click, so the setting is looked up for each save and not remembered from the first.
  std::FILE* dirs = std::fopen((home / ".config" / "user-dirs.dirs").c_str(), "w");
  ASSERT_TRUE(dirs);
  std::fputs("XDG_DOWNLOAD_DIR=\"$HOME/Inbox\"\n", dirs);
  std::fclose(dirs);
  save->trigger();
  saved = pngsIn(home / "Inbox");
  ASSERT_EQ(saved.size(), 1u);
  // The toast goes on saying "Downloads" although the folder is called Inbox: it names the role of
  // the folder, not its path.
  EXPECT_EQ(hub->toast(), "Saved \u201C" + saved[0] + "\u201D to Downloads.");

  // A file where the folder should be: nothing saved, and the toast says why.
  std::filesystem::remove(home / ".config" / "user-dirs.dirs");
  // With the settings file gone the target is ~/Downloads again. The folder is moved aside so that
  // a plain file can take its name, which makes creating the folder impossible.
  std::filesystem::rename(home / "Downloads", home / "Old");
  std::fclose(std::fopen((home / "Downloads").c_str(), "w"));
  save->trigger();
  EXPECT_EQ(hub->toast(), "Couldn't save the image to Downloads.");
}

// Ends every process but the ones it must refuse, as the live terminator does.
class RefusingProcessTerminator final : public core::ProcessTerminator {
 public:
  std::expected<core::TerminationResult, core::TerminationError> terminate(
      const core::ConfirmedTermination& request) override {
    // Takes requests for a single process; std::get would throw for another kind of target.
    const auto& process = std::get<core::TerminationTarget::Process>(request.target.value);
    if (process.pid <= 1) return std::unexpected(core::TerminationError::refused);
    // Reports the process as ended with none still running. No signal is sent, so the made-up pids
    // can't hit a real process.
    return core::TerminationResult{{process.pid}, {}};
  }
};

// An app list of Files with two processes, as the live model has it.
core::Snapshot filesListed(double at = 1'000) {
  core::Snapshot snapshot;
  snapshot.at = core::dateFromReference(at);
  core::AppAggregate files;
  files.app = {"org.gnome.Nautilus", "Files", std::nullopt, "", core::AppIdentity::Kind::app};
  files.processCount = 2;
  snapshot.apps = {files};
  // Two processes in one app let the tests tell a request for a process, which names it, from one
  // for the app, which names the app and counts its processes.
  for (const auto& [pid, name] : {std::pair{4120, "nautilus"}, std::pair{4121, "nautilus-helper"}}) {
    core::ProcessSample process;
    process.pid = pid;
    process.app = files.app.id;
    process.name = name;
    snapshot.processes.push_back(process);
  }
  snapshot.processCount = 2;
  return snapshot;
}

// The toolbar and the Process menu ask the one quit request every surface
// shares: its texts, its refusals, and the window's confirmation.
TEST_F(MainWindowFixture, QuittingTheSelectionAsksTheSharedRequestFirst) {
  // The preview's own source is replaced, or its next snapshot would overwrite the list and the
  // pids below would no longer be in it.
  hub->metrics().setSource(std::make_shared<QuietSnapshotSource>(), false);
  hub->metrics().setVisible(true, LiveMetrics::Surface::mainWindow);
  // Applied directly rather than published, so the list is in place at once and the window is
  // built with it.
  hub->metrics().apply(std::make_shared<const core::Snapshot>(filesListed()));
  MainWindow window(*hub, prefs, {});
  // The window reports its own visibility once its confirmation shows it:
  // shown and exposed, it keeps the app list the commands act on.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QMenuBar bar;
  MenuCommands menus(*hub, {});
  menus.install(bar);
  // The quit commands act on metric pages only, so one has to be open.
  hub->navigation().setSelection(SidebarItem::cpu);
  using M = core::TerminationMode;
  // The rows mix the two ways of asking, toolbar and menu, with the two kinds of target. The last
  // two ask the same thing from each place and must give the same words.
  const struct {
    Selection selection;
    std::function<void()> ask;
    M mode;
    std::string title, message, confirm;
  } cases[] = {
      {processSelection(4120, "org.gnome.Nautilus"), [&window] { window.toolbar().quitAction()->trigger(); }, M::quit,
       "Quit “nautilus” (PID 4120)?", "It's asked to exit, and stopped after 5 seconds if it doesn't.", "Quit"},
      {processSelection(4121, "org.gnome.Nautilus"), [&menus] { menus.action("Force Quit…")->trigger(); },
       M::forceQuit, "Force Quit “nautilus-helper” (PID 4121)?",
       "It stops immediately, without a chance to clean up.", "Force Quit"},
      {appSelection("org.gnome.Nautilus"), [&menus] { menus.action("Quit…")->trigger(); }, M::quit, "Quit Files?",
       "2 processes will close. Files may ask to save changes first.", "Quit"},
      {appSelection("org.gnome.Nautilus"), [&window] { window.toolbar().quitAction()->trigger(); }, M::quit,
       "Quit Files?", "2 processes will close. Files may ask to save changes first.", "Quit"},
  };
  for (const auto& c : cases) {
    hub->navigation().setAppListSelection(c.selection);
    c.ask();
    // The request is only pending at this point: asking has filled in the texts, and nothing ends
    // until it is accepted.
    const auto& pending = hub->confirmedAction().pending();
    ASSERT_TRUE(pending) << c.title;
    EXPECT_EQ(pending->mode, c.mode);
    EXPECT_EQ(pending->title, c.title);
    EXPECT_EQ(pending->message, c.message);
    EXPECT_EQ(pending->confirmTitle, c.confirm);
    ASSERT_TRUE(window.confirmation());
    // Return cancels: nothing is ended.
    EXPECT_EQ(qobject_cast<QMessageBox*>(window.confirmation())->defaultButton(),
              qobject_cast<QMessageBox*>(window.confirmation())->button(QMessageBox::Cancel));
    // Turning the dialog down must also clear the request in the hub; the next round starts from
    // there.
    window.confirmation()->reject();
    EXPECT_FALSE(hub->confirmedAction().pending());
  }

  // A process that has left the list, this app's own process and the
  // system's own row are never asked about.
  hub->navigation().setAppListSelection(processSelection(4999, "org.gnome.Nautilus"));
  // Calls what the commands call, directly. Pid 4999 is in no snapshot, so there is no process to
  // name and nothing is asked.
  quitSelection(*hub, M::quit);
  EXPECT_FALSE(hub->confirmedAction().pending());
  auto own = filesListed(2'000);
  // The running test's own pid is put in the list, so the refusal can't be explained by the
  // process being missing.
  own.processes[0].pid = static_cast<std::int32_t>(::getpid());
  hub->metrics().apply(std::make_shared<const core::Snapshot>(own));
  hub->navigation().setAppListSelection(processSelection(own.processes[0].pid, "org.gnome.Nautilus"));
  quitSelection(*hub, M::quit);
  EXPECT_FALSE(hub->confirmedAction().pending());
  hub->navigation().setAppListSelection(appSelection("system"));
  quitSelection(*hub, M::forceQuit);
  EXPECT_FALSE(hub->confirmedAction().pending());
}

TEST_F(MainWindowFixture, AStopOfTheSelectionEndsWithTheSharedToast) {
  hub->useProjects(nullptr, std::make_shared<RefusingProcessTerminator>());
  // Runs the work on the spot and not in the background, so the stop is finished when run()
  // returns.
  hub->setRunner([](std::function<void()> work) { work(); });
  hub->metrics().setSource(std::make_shared<QuietSnapshotSource>(), false);
  hub->metrics().setVisible(true, LiveMetrics::Surface::mainWindow);
  hub->metrics().apply(std::make_shared<const core::Snapshot>(filesListed()));
  hub->navigation().setSelection(SidebarItem::cpu);
  hub->navigation().setAppListSelection(processSelection(4120, "org.gnome.Nautilus"));
  quitSelection(*hub, core::TerminationMode::quit);
  // accept() hands the request over as an optional, and it is moved on into run(): the one
  // confirmation can start one stop.
  auto accepted = hub->confirmedAction().accept();
  ASSERT_TRUE(accepted);
  hub->confirmedAction().run(std::move(*accepted));
  // The toast comes after the stop through the event loop.
  QCoreApplication::processEvents();
  EXPECT_EQ(hub->toast(), "“nautilus” quit.");
}

TEST(TerminationToast, TellsWhatCameOfTheStop) {
  using M = core::TerminationMode;
  // Builds the outcome of a stop without failures from the pids that ended and those still
  // running.
  const auto result = [](std::vector<std::int32_t> ended, std::vector<std::int32_t> running) {
    TerminationOutcome outcome;
    outcome.results.push_back({std::move(ended), std::move(running)});
    return outcome;
  };
  TerminationOutcome failed;
  failed.failures.push_back({core::TerminationTarget::process(1), "refused"});
  // A failure is told first of all. With nothing left running the mode picks the wording, "quit"
  // or "force quit"; processes left over are counted, so {4} ended with {5, 6} running reads "2
  // processes". A single one left after a plain quit is told as the app being still open.
  const struct {
    TerminationOutcome outcome;
    M mode;
    std::string text;
  } cases[] = {
      {failed, M::forceQuit, "Couldn't stop Files. It may belong to " + core::systemName() + " or another user."},
      {result({4, 5}, {}), M::quit, "Files quit."},
      {result({4}, {}), M::forceQuit, "Files was force quit."},
      {result({4}, {5, 6}), M::quit, "Files stopped, but 2 processes are still running."},
      {result({}, {5, 6}), M::forceQuit, "Files stopped, but 2 processes are still running."},
      {result({}, {5}), M::quit, "Files is still open. It may be asking to save, or it belongs to another user."},
  };
  for (const auto& c : cases) EXPECT_EQ(terminationToast(c.outcome, "Files", c.mode), c.text);
}

TEST_F(MainWindowFixture, TheConfirmationShowsANameThatLooksLikeMarkupAsText) {
  MainWindow window(*hub, prefs, {});
  // Looks like an image tag and contains entities: read as rich text it would vanish from the
  // dialog or change, and the user would confirm a name they can't see.
  const std::string name = "<img src=\"&#47;path&#47;fifo\">";
  ConfirmedAction::Request request;
  request.title = "Quit " + name + "?";
  request.message = "Unsaved changes in " + name + " may be lost.";
  request.confirmTitle = "Quit";
  request.targets = {core::TerminationTarget::process(4120)};
  ASSERT_TRUE(hub->confirmedAction().request(std::move(request)));
  ASSERT_TRUE(window.confirmation());
  int shown = 0;
  for (auto* label : window.confirmation()->findChildren<QLabel*>()) {
    if (!label->text().contains(QString::fromStdString(name))) continue;
    ++shown;
    // A label is plain if it is set so, or if it decides by itself and Qt finds nothing like
    // markup in the whole text.
    const bool plain = label->textFormat() == Qt::PlainText ||
                       (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
    EXPECT_TRUE(plain) << label->text().toStdString();
  }
  // Also guards the loop: if the name had been altered on its way to the labels, none would match
  // and the checks inside would not have run.
  EXPECT_EQ(shown, 2);  // the title and the informative text
  window.confirmation()->reject();
}

TEST_F(MainWindowFixture, TheReleaseNotesSheetFollowsItsFlag) {
  MainWindow window(*hub, prefs, {});
  EXPECT_FALSE(window.whatsNewSheet());
  hub->models().whatsNew().setPresented(true);
  ASSERT_TRUE(window.whatsNewSheet());
  // Closing the sheet by hand must clear the flag in the model, or the notes would still count as
  // open.
  window.whatsNewSheet()->reject();
  EXPECT_FALSE(hub->models().whatsNew().isPresented());
}

TEST_F(MainWindowFixture, DiagnosisAndTheNextComputerOpenTheirSheetsFromEveryCommand) {
  MainWindow window(*hub, prefs, {});
  MenuCommands menus(*hub, {});
  menus.install(*window.menuBar());
  // Each command is followed from its trigger through the model to the sheet and back, so the
  // toolbar and the menu are shown to open the same sheet.
  const struct {
    const char* command;
    std::function<void()> run;
    bool slowdown;
  } commands[] = {
      {"toolbar Diagnose", [&window] { window.toolbar().diagnoseAction()->trigger(); }, true},
      {"View menu", [&menus] { menus.action("Why Is My Computer Slow?")->trigger(); }, true},
      {"View menu", [&menus] { menus.action("Your Next Computer\u2026")->trigger(); }, false},
  };
  for (const auto& c : commands) {
    c.run();
    QDialog* sheet =
        c.slowdown ? static_cast<QDialog*>(window.slowdownSheet()) : static_cast<QDialog*>(window.nextMacSheet());
    ASSERT_TRUE(sheet) << c.command;
    EXPECT_TRUE(sheet->isVisible());
    if (c.slowdown) {
      EXPECT_EQ(window.slowdownSheet()->title(), "Why is my computer slow?");
    } else {
      EXPECT_EQ(window.nextMacSheet()->windowTitle(), "Your next computer");
    }
    sheet->reject();  // Escape
    // Both ends are checked after closing: the flag in the model is down, and the window no longer
    // hands out the sheet.
    EXPECT_FALSE(c.slowdown ? hub->models().slowdown().isPresented() : hub->models().nextMac().isPresented())
        << c.command;
    EXPECT_FALSE(c.slowdown ? static_cast<QWidget*>(window.slowdownSheet()) : window.nextMacSheet());
  }

  // Asked for before the window was made (the tray, quick search): it shows
  // with the window, and Done puts it away.
  hub->models().nextMac().setPresented(true);
  // A second window is made with the flag already up, so it must look at the flag when built and
  // not just wait for a change.
  MainWindow later(*hub, prefs, {});
  ASSERT_TRUE(later.nextMacSheet());
  QPushButton* done = nullptr;
  for (auto* button : later.nextMacSheet()->findChildren<QPushButton*>())
    if (button->text() == "Done") done = button;
  ASSERT_TRUE(done);
  done->click();
  EXPECT_FALSE(hub->models().nextMac().isPresented());
  EXPECT_FALSE(later.nextMacSheet());
}

TEST_F(MainWindowFixture, ADemonstrationRunLaysTheTourOverTheWindowAndTheTourOpensTheDiagnosis) {
  // Without the option there is no overlay. This window is a temporary and is gone at the end of
  // the line.
  EXPECT_FALSE(MainWindow(*hub, prefs, {}).findChild<DemoTourOverlay*>());

  (void)prefs.setText(DemoTour::clipKey, "why-slow");
  // Holds what the tour wants to do after each pause, so the test steps through it without
  // waiting. Declared before the window, since the hooks refer to it.
  std::vector<std::function<void()>> pauses;
  int quits = 0;
  DemoTourRun::Hooks hooks;
  hooks.pause = [&pauses](std::chrono::milliseconds, std::function<void()> then) { pauses.push_back(std::move(then)); };
  hooks.quit = [&quits] { ++quits; };
  MainWindow::Options options;
  options.demoTour = hooks;
  MainWindow window(*hub, prefs, options);
  ASSERT_TRUE(window.demoTour());
  EXPECT_EQ(window.findChildren<DemoTourOverlay*>().size(), 1);
  // Runs the one step that is waiting. The list is emptied before the call, because the step may
  // itself ask for the next pause, and that has to land in an empty list.
  auto next = [&pauses] {
    ASSERT_EQ(pauses.size(), 1u);
    auto then = std::move(pauses.front());
    pauses.clear();
    then();
  };
  // Starts away from Overview, so that the tour's own move there can be seen.
  hub->navigation().setSelection(SidebarItem::cpu);
  window.show();  // the tour starts with the content shown
  next();         // the opening pause
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::overview);
  EXPECT_FALSE(window.demoTour()->run().caption().isEmpty());
  EXPECT_TRUE(window.demoTour()->isVisible());
  // The overlay covers the whole content area, not just the page.
  EXPECT_EQ(window.demoTour()->geometry(), window.centralWidget()->rect());
  ASSERT_TRUE(window.slowdownSheet());
  EXPECT_TRUE(window.slowdownSheet()->isVisible());
  next();  // the step's length: the diagnosis closes
  EXPECT_FALSE(hub->models().slowdown().isPresented());
  EXPECT_FALSE(window.slowdownSheet());
  next();  // the closing pause
  EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowFixture, SearchAndRangeAreSharedByThePagesAndAHighlightClearsTheSearch) {
  std::vector<SidebarItem> built;
  MainWindow::Options options;
  // Notes which pages are asked for and builds none; the window has to cope with a null page.
  options.pages = [&built](SidebarItem item, AppServices&, MainWindowState&) -> QWidget* {
    built.push_back(item);
    return nullptr;
  };
  MainWindow window(*hub, prefs, options);
  hub->navigation().setSelection(SidebarItem::cpu);
  window.toolbar().searchField()->setText("term");
  // Set while the CPU page is open and read back on others: search and range belong to the window,
  // not to a page, so they outlast the page they were typed on.
  window.toolbar().rangeSegment(core::HistoryRange::d90)->trigger();
  hub->navigation().setSelection(SidebarItem::memory);
  EXPECT_EQ(window.state().search(), "term");
  EXPECT_EQ(window.toolbar().searchField()->text(), "term");
  hub->navigation().setSelection(SidebarItem::history);
  EXPECT_EQ(window.state().range(), core::HistoryRange::d90);
  EXPECT_TRUE(window.toolbar().rangeSegment(core::HistoryRange::d90)->isChecked());
  // Overview comes first because the window builds its starting page; after that there is one call
  // for each change of page.
  EXPECT_EQ(built, (std::vector<SidebarItem>{SidebarItem::overview, SidebarItem::cpu, SidebarItem::memory,
                                             SidebarItem::history}));

  hub->navigation().open(SidebarItem::memory, "org.gnome.Nautilus");
  // The highlighted app might not match the search text and would then be filtered out of its own
  // list.
  EXPECT_EQ(window.state().search(), "");
}

TEST_F(MainWindowFixture, ToolbarStatesFollowTheSelectionAndTheFirstSnapshot) {
  // A source that never delivers keeps the window before its first snapshot.
  auto quiet = std::make_shared<QuietSnapshotSource>();
  // Set before the window is built, so that it starts with no snapshot and nothing to share.
  hub->metrics().setSource(quiet, false);
  MainWindow window(*hub, prefs, {});
  EXPECT_FALSE(window.toolbar().shareButton()->isEnabled());
  EXPECT_EQ(window.subtitle(), "");
  core::Snapshot first;
  first.apps.resize(2);
  first.processCount = 9;
  first.system.uptime = std::chrono::minutes(45);
  // The spy is made before publishing, so the signal can't be missed; the wait is needed because
  // the snapshot is delivered through the event loop.
  QSignalSpy delivered(&hub->metrics(), &LiveMetrics::snapshotChanged);
  quiet->broadcaster.publish(std::make_shared<const core::Snapshot>(first));
  ASSERT_TRUE(delivered.wait(5000));
  EXPECT_TRUE(window.toolbar().shareButton()->isEnabled());
  // Under an hour the uptime shows minutes alone, with no "0h".
  EXPECT_EQ(window.subtitle(), "2 apps \u00B7 9 processes \u00B7 Up 45m");
  hub->navigation().setSelection(SidebarItem::cpu);
  auto& bar = window.toolbar();
  EXPECT_TRUE(bar.quitAction()->isVisible());
  // Visible follows the page and enabled follows the selection: on a metric page without a
  // selection the button is there but can't be used.
  EXPECT_FALSE(bar.quitAction()->isEnabled());
  EXPECT_FALSE(bar.infoAction()->isEnabled());
  // Set outright, so that the result is the same when the tests themselves run as root.
  hub->setSignalsAnyProcess(false);
  hub->navigation().setAppListSelection(processSelection(77, "system"));
  EXPECT_FALSE(bar.quitAction()->isEnabled());
  EXPECT_TRUE(bar.infoAction()->isEnabled());
  // Run as root, the system's process is offered as its details window offers it.
  hub->setSignalsAnyProcess(true);
  hub->navigation().setAppListSelection(processSelection(78, "system"));
  EXPECT_TRUE(bar.quitAction()->isEnabled());
  hub->navigation().setAppListSelection(processSelection(77, "system"));
  bar.infoAction()->trigger();
  EXPECT_EQ(hub->navigation().inspectedPID(), 77);
  hub->navigation().setSelection(SidebarItem::storage);
  EXPECT_FALSE(bar.quitAction()->isVisible());
  EXPECT_FALSE(bar.shareAction()->isVisible());
  EXPECT_FALSE(bar.rangeAction()->isVisible());
  EXPECT_TRUE(bar.diagnoseAction()->isVisible());
}

TEST_F(MainWindowFixture, LiveFiguresAreNotedOnceWhenShownWithADeliveredSnapshot) {
  auto quiet = std::make_shared<QuietSnapshotSource>();
  hub->metrics().setSource(quiet, false);
  hub->navigation().setSelection(SidebarItem::cpu);
  auto publish = [&quiet, this] {
    // A fresh spy for each call: wait() needs a new signal, not one counted earlier.
    QSignalSpy delivered(&hub->metrics(), &LiveMetrics::snapshotChanged);
    quiet->broadcaster.publish(std::make_shared<const core::Snapshot>());
    ASSERT_TRUE(delivered.wait(5000));
    QCoreApplication::processEvents();  // the window hears of it queued
  };

  // Shown before any snapshot: the empty state is not live figures.
  MainWindow shownFirst(*hub, prefs, {});
  QSignalSpy firstNoted(&shownFirst, &MainWindow::liveFiguresShown);
  shownFirst.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(shownFirst.hasShownLiveFigures());
  // A hidden window is told of the snapshot but shows nothing yet.
  MainWindow hidden(*hub, prefs, {});
  // Listens before the snapshot comes, so a note sent while the window is still hidden would be
  // caught.
  QSignalSpy hiddenNoted(&hidden, &MainWindow::liveFiguresShown);
  publish();
  EXPECT_EQ(firstNoted.count(), 1);
  EXPECT_EQ(hiddenNoted.count(), 0);
  publish();
  shownFirst.hide();
  // Another snapshot and another showing both come after the first note; neither may send it
  // again.
  shownFirst.show();
  EXPECT_EQ(firstNoted.count(), 1);  // once per window
  // Shown with a snapshot at hand: noted as it shows.
  hidden.show();
  // Read right after show() without running events: the note is sent as part of showing.
  EXPECT_EQ(hiddenNoted.count(), 1);
  EXPECT_TRUE(hidden.hasShownLiveFigures());
}

TEST_F(MainWindowFixture, MenuCommandsNavigateAndFollowTheNavigation) {
  QMenuBar bar;
  MenuCommands menus(*hub, {});
  menus.install(bar);
  // Without a callback for per-app volume the menu leaves Sound out.
  ASSERT_EQ(menus.pageActions().size(), 16u);
  EXPECT_EQ(menus.pageActions()[0]->shortcut(), QKeySequence("Ctrl+1"));
  // Index 9 is the tenth page, the first without a digit.
  EXPECT_TRUE(menus.pageActions()[9]->shortcut().isEmpty());
  EXPECT_FALSE(menus.action("Back")->isEnabled());

  QSignalSpy windowRequests(&hub->navigation(), &AppNavigation::openMainWindowRequested);
  menus.pageActions()[10]->trigger();  // Storage
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::storage);
  // The menu doesn't hold the window, so each choice of a page also asks for the main window to be
  // opened.
  EXPECT_EQ(windowRequests.count(), 1);
  EXPECT_TRUE(menus.action("Back")->isEnabled());
  menus.action("Back")->trigger();
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::overview);
  EXPECT_TRUE(menus.action("Forward")->isEnabled());

  // The Process menu acts only on a metric page.
  hub->navigation().setAppListSelection(appSelection("org.gnome.Nautilus"));
  // The selection is set but the page is Overview, so the commands stay off; moving to a metric
  // page turns them on for the same selection.
  EXPECT_FALSE(menus.action("Get Info")->isEnabled());
  EXPECT_FALSE(menus.action("Quit\u2026")->isEnabled());
  hub->navigation().setSelection(SidebarItem::cpu);
  EXPECT_TRUE(menus.action("Get Info")->isEnabled());
  EXPECT_TRUE(menus.action("Force Quit\u2026")->isEnabled());
  // Show in Files is always there, for an app's row only.
  ASSERT_TRUE(menus.action("Show in Files"));
  EXPECT_TRUE(menus.action("Show in Files")->isEnabled());
  hub->navigation().setAppListSelection(processSelection(4120, "org.gnome.Nautilus"));
  // A process has no file of its own to show, though it can still be inspected and quit.
  EXPECT_FALSE(menus.action("Show in Files")->isEnabled());
  hub->navigation().setAppListSelection(appSelection("system"));
  EXPECT_FALSE(menus.action("Get Info")->isEnabled());
  EXPECT_FALSE(menus.action("Quit\u2026")->isEnabled());

  // Items the program did not provide are not offered.
  EXPECT_FALSE(menus.action("Check for Updates\u2026"));
  EXPECT_FALSE(menus.action("Send Feedback\u2026"));
}

TEST_F(MainWindowFixture, ABatterylessMachineReadsEnergyInTheMenus) {
  QMenuBar bar;
  // The callback says yes without looking at the preference, which gives the full menu of 17
  // pages.
  MenuCommands menus(*hub, {.perAppVolume = [] { return true; }});
  menus.install(bar);
  ASSERT_EQ(menus.pageActions().size(), 17u);
  // On the preview hub the entry reads "Battery"; index 7 is the last of the six metric pages,
  // after the two top ones.
  EXPECT_EQ(menus.pageActions()[7]->text(), "Battery");
  EXPECT_TRUE(menus.pageActions()[13]->shortcut().isEmpty());
}

TEST_F(MainWindowFixture, TurningPerAppVolumeOnAddsSoundToTheViewMenu) {
  QMenuBar bar;
  // The preference is read afresh on each call and counts as off while unset. The menu can
  // therefore follow a later change, which a value captured once could not.
  MenuCommands menus(*hub, {.perAppVolume = [this] { return prefs.boolean("perAppVolume").value_or(false); }});
  menus.install(bar);
  ASSERT_EQ(menus.pageActions().size(), 16u);
  ASSERT_TRUE(prefs.setBool("perAppVolume", true));
  // The menu is rebuilt from the event loop, not inside setBool().
  QCoreApplication::processEvents();
  ASSERT_EQ(menus.pageActions().size(), 17u);
  EXPECT_EQ(menus.pageActions()[13]->text(), "Sound");
}

}  // namespace main_window_tests
}  // namespace ombrelith::ui

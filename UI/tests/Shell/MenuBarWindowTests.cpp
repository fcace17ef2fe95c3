/*
 * Checks where the tray window is placed and how it behaves once open. The placement tests are
 * tables of rectangles run through pure geometry functions. The fixture tests build a real window
 * over a simulated hub, pop it up at a given tray rectangle or cursor point, and read the result
 * from the window, the shared services, the preferences and a list of recorded host calls. Layout
 * and preference changes partly arrive through the event loop, so several tests process events
 * before they look.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Shared/Audio/CompactVolumeSection.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuBarWindow.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {
namespace menu_bar_window_tests {

using MenuBarWindowPlacement::Edge;

// Each expected point is written as the sum that produces it. For "top", the icon's centre is 1000
// + 12 = 1012 and half the window is 170, so x is 842, and y is the icon's lower edge plus a gap
// of 4, which is 28. For "left", the vertical centre is 500 + 15 = 515, and half of 500 taken away
// gives y = 265.
TEST(MenuBarWindowPlacement, BesideTheTrayOnEveryEdgeAndAtTheCursorWithoutOne) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize window(340, 500);
  struct Case {
    const char* name;
    QRect tray;
    QPoint cursor;
    QRect screen;
    QPoint expected;
  };
  // Where the window would leave the screen, the point is clamped. In "small screen" the centred x
  // is 310 - 170 = 140, but 320 - 340 is already negative, so the left edge wins and x becomes 0;
  // y goes the same way. In "second screen" 1940 - 170 = 1770 lies on the first screen and is
  // moved to 1920, so the clamp has to use the screen's own origin and not zero.
  const Case cases[] = {
      // Top panel: below the icon, centred on it.
      {"top", QRect(1000, 0, 24, 24), {}, screen, {1012 - 170, 24 + 4}},
      // Top-right corner: pushed back onto the screen.
      {"top right", QRect(1890, 0, 24, 24), {}, screen, {1920 - 340, 28}},
      // Bottom panel: above the icon.
      {"bottom", QRect(600, 1050, 30, 30), {}, screen, {615 - 170, 1050 - 4 - 500}},
      // Side panels: beside the icon, vertically centred on it.
      {"left", QRect(0, 500, 30, 30), {}, screen, {30 + 4, 515 - 250}},
      {"right", QRect(1890, 300, 30, 30), {}, screen, {1890 - 4 - 340, 315 - 250}},
      // No geometry: at the cursor, below it high up and above it low down.
      {"cursor high", QRect(), {800, 10}, screen, {630, 14}},
      {"cursor low", QRect(), {800, 1070}, screen, {630, 1070 - 4 - 500}},
      {"cursor corner", QRect(), {5, 5}, screen, {0, 9}},
      // A screen shorter than the window keeps its top edge on screen.
      {"small screen", QRect(300, 0, 20, 20), {}, QRect(0, 0, 320, 400), {0, 0}},
      // A second screen to the right: placement stays on it.
      {"second screen", QRect(1930, 0, 20, 20), {}, QRect(1920, 0, 1280, 1024), {1920, 24}},
  };
  for (const auto& c : cases) {
    const QPoint at = MenuBarWindowPlacement::place(window, c.tray, c.cursor, c.screen);
    EXPECT_EQ(at, c.expected) << c.name;
  }
  // The edge is judged by where the icon lies on the screen, so the same size of icon gives a
  // different side as it moves.
  EXPECT_EQ(MenuBarWindowPlacement::edge(QRect(1000, 0, 24, 24), screen), Edge::top);
  EXPECT_EQ(MenuBarWindowPlacement::edge(QRect(1890, 500, 30, 30), screen), Edge::right);
}

// No geometry and no cursor to go by (a Wayland session): the window hangs
// from the end of the panel the free area leaves room for.
TEST(MenuBarWindowPlacement, WithoutGeometryOrCursorAtThePanelsEnd) {
  const QRect screen(0, 0, 1920, 1080);
  const QSize window(340, 500);
  struct Case {
    const char* name;
    QRect available;
    QPoint expected;
  };
  // The free area takes the screen's place in the clamp. With a bottom panel it ends at 1036, so y
  // is 1036 - 4 - 500 = 532. With a dock at the side, the window sits 4 pixels from the dock and
  // its foot is at the bottom of the area, 1080 - 500 = 580. When the free area equals the screen,
  // the window hangs at the top right, at y = 1 + 4 = 5.
  const Case cases[] = {
      {"top bar", QRect(0, 32, 1920, 1048), {1920 - 340, 32 + 4}},
      {"bottom panel", QRect(0, 0, 1920, 1036), {1920 - 340, 1036 - 4 - 500}},
      {"left dock", QRect(64, 0, 1856, 1080), {64 + 4, 1080 - 500}},
      {"right dock", QRect(0, 0, 1856, 1080), {1856 - 4 - 340, 1080 - 500}},
      {"no panel known", screen, {1920 - 340, 1 + 4}},
  };
  for (const auto& c : cases) {
    const QRect tray = MenuBarWindowPlacement::panelEdge(screen, c.available);
    // An empty tray rectangle makes place() go by the cursor, and the cursor passed below is the
    // origin. So panelEdge() has to return a real rectangle even when it finds no panel.
    EXPECT_FALSE(tray.isEmpty()) << c.name;
    const QPoint at = MenuBarWindowPlacement::place(window, tray, {}, c.available);
    EXPECT_EQ(at, c.expected) << c.name;
  }
}

// A window over a fully simulated hub, with a host that records its calls.
class MenuBarWindowFixture : public ::testing::Test {
 protected:
  // Marks the main window's surface as not visible, so the cadence read by the tests follows the
  // menu bar window alone. The host callbacks do nothing but append a word to calls, which lets a
  // test compare both which calls were made and in what order.
  MenuBarWindowFixture() {
    services->metrics().setVisible(false, LiveMetrics::Surface::mainWindow);
    host.openMainWindow = [this] { calls.push_back("main"); };
    host.openSettings = [this] { calls.push_back("settings"); };
    host.activate = [this] { calls.push_back("activate"); };
    host.quit = [this] { calls.push_back("quit"); };
    host.startSlowdownLook = [this] { calls.push_back("look"); };
  }

  // Hands the hub its snapshots in one batch. The source is new on each call, so feed(1) after
  // feed(3) takes the first tick of a new source and not the fourth of the old one.
  void feed(int ticks) {
    simulated::SimulatedSnapshotSource source;
    std::vector<core::SharedSnapshot> snapshots;
    for (int i = 0; i < ticks; ++i) snapshots.push_back(std::make_shared<const core::Snapshot>(source.tick()));
    services->metrics().ingest(snapshots);
  }

  // The order of these members matters. The preferences live in a file inside the folder and the
  // services are built from the preferences, so each must exist before the next, and they are torn
  // down in reverse.
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> services = AppServices::preview(prefs);
  std::vector<std::string> calls;
  MenuBarWindowHost host;
};

TEST_F(MenuBarWindowFixture, ShownItIsAVisibleSurfaceAndHiddenItDropsItsPage) {
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  // Building the window must not count as showing it; sampling speeds up with popUp() and not
  // before.
  EXPECT_EQ(services->metrics().cadence(), core::SamplingCadence::idle);
  window.popUp(QRect(), QPoint(50, 50));
  EXPECT_EQ(window.width(), MenuBarWindow::fixedWidth);
  EXPECT_EQ(services->metrics().cadence(), core::SamplingCadence::visible);
  ASSERT_NE(window.page(), nullptr);
  window.hide();
  EXPECT_EQ(services->metrics().cadence(), core::SamplingCadence::idle);
  // A test or caller that keeps the page pointer across hide() would be left with a dead page, so
  // it has to be asked for again after the next popUp().
  EXPECT_EQ(window.page(), nullptr);
}

// Tab shows where it is on every button of the window, the flat tab and
// footer buttons too.
TEST_F(MenuBarWindowFixture, EveryButtonShowsKeyboardFocus) {
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  // Collected before popUp(), so buttons created by showing a page are not in the list.
  const auto buttons = window.findChildren<QAbstractButton*>();  // the tabs and the footer
  ASSERT_FALSE(buttons.isEmpty());
  window.popUp(QRect(), QPoint(50, 50));
  for (auto* button : buttons) {
    auto* ring = FocusRing::of(button);
    ASSERT_TRUE(ring) << button->accessibleName().toStdString();
    // The event goes straight to the button, so the check doesn't depend on the window system
    // granting focus. The Tab reason marks it as keyboard focus.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(button, &in);
    // isVisibleTo() asks whether the ring would show if its button did, which leaves out whether
    // the window itself is on screen.
    EXPECT_TRUE(ring->isVisibleTo(button)) << button->accessibleName().toStdString();
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(button, &out);
  }
  window.hide();
}

TEST_F(MenuBarWindowFixture, TheHubsToastShowsInTheTrayWindow) {
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  EXPECT_FALSE(window.shownToast());
  window.popUp(QRect(), QPoint(50, 50));
  const int plainHeight = window.height();
  // No events are processed between this call and the checks, so both the text and the new height
  // must be in place when showToast() returns.
  services->showToast("Recording saved to a folder whose name is long enough to need a second line");
  EXPECT_EQ(window.shownToast(),
            QStringLiteral("Recording saved to a folder whose name is long enough to need a second line"));
  EXPECT_GT(window.height(), plainHeight);

  services->showToast("Stay Awake couldn't start");
  // This window is built after the toast was raised and is never popped up, so the constructor
  // itself has to pick up the current toast.
  MenuBarWindow later(*services, prefs, host, ColorScheme::light);  // one already showing
  EXPECT_EQ(later.shownToast(), QStringLiteral("Stay Awake couldn't start"));
}

TEST_F(MenuBarWindowFixture, TheAppsPlayingAudioShowWhilePerAppVolumeIsOn) {
  // Work handed to the services runs inline on the calling thread, so no result can arrive after
  // the test has looked.
  services->setRunner([](std::function<void()> work) { work(); });
  auto settle = [] {
    // Several passes, because handling one event can post another.
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
  };
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  window.popUp(QRect(), QPoint(50, 50));
  EXPECT_EQ(window.volumeSection(), nullptr) << "the switch is off";

  // Nothing is called on the window here: it has to notice the preference change by itself, and
  // the section exists once the events have been handled.
  ASSERT_TRUE(prefs.setBool(std::string(PreferenceKey::perAppVolume), true));
  settle();
  ASSERT_NE(window.volumeSection(), nullptr);
  ASSERT_NE(window.audio(), nullptr);
  EXPECT_EQ(window.audio()->rows().size(), 3u) << "the demonstration's players";
  EXPECT_FALSE(window.volumeSection()->isHidden());

  window.hide();
  EXPECT_EQ(window.volumeSection(), nullptr) << "nothing of it stays while hidden";
  window.popUp(QRect(), QPoint(50, 50));
  // There is no settle() before this check, so with the switch already on, popUp() must build the
  // section before it returns.
  EXPECT_NE(window.volumeSection(), nullptr);
  ASSERT_TRUE(prefs.setBool(std::string(PreferenceKey::perAppVolume), false));
  settle();
  EXPECT_EQ(window.volumeSection(), nullptr);
}

// A tray on a bottom panel: the screen's available area ends above the panel
// and the icon sits below that edge.
struct BottomPanel {
  QRect available;
  QRect tray;
};

// The area is 360 pixels tall, too little for the whole content, so the body has to shrink while
// the footer keeps its place.
TEST_F(MenuBarWindowFixture, OnAShortScreenTheWindowStaysAboveABottomPanelAndItsContentScrolls) {
  feed(3);
  const BottomPanel panel{QRect(0, 0, 800, 360), QRect(600, 366, 24, 24)};
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  window.popUp(panel.tray, QPoint(), panel.available);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();

  EXPECT_TRUE(panel.available.contains(window.geometry())) << "at " << window.y() << ", " << window.height() << " tall";
  // QRect::bottom() is the last row inside, here 359. Four pixels above the icon at 366 would put
  // the window's last row at 361, so the clamp to the free area is what brings it to 359.
  EXPECT_EQ(window.geometry().bottom(), panel.available.bottom()) << "on the panel's edge";
  // Every button of the footer is on the screen and answers a click.
  const auto footer = window.findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_GE(footer.size(), 4);
  for (const auto* button : footer) {
    if (button->isHidden()) continue;
    // The free area is in global coordinates, so the button's rectangle has to be mapped to them
    // before the two can be compared.
    const QRect onScreen(button->mapToGlobal(QPoint()), button->size());
    EXPECT_TRUE(panel.available.contains(onScreen)) << button->toolTip().toStdString();
  }
  // The button is found by its tooltip, so rewording that text makes the search come back empty
  // and stops the test at the assertion below.
  QPushButton* quit = nullptr;
  for (auto* button : window.findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
    if (button->toolTip() == QStringLiteral("Quit Ombrelith")) quit = button;
  ASSERT_NE(quit, nullptr);
  QTest::mouseClick(quit, Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"quit"}));
  // What does not fit scrolls.
  auto* body = window.findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_NE(body, nullptr);
  // A maximum above zero means the content is taller than the viewport.
  EXPECT_GT(body->verticalScrollBar()->maximum(), 0);
}

// The window's last row stays at 959 while content is added, so each gain in height has to move
// the top up by the same amount. Resizing without moving would push the footer down over the
// panel.
TEST_F(MenuBarWindowFixture, AboveABottomTrayTheWindowGrowsUpwards) {
  services->setRunner([](std::function<void()> work) { work(); });
  const BottomPanel panel{QRect(0, 0, 1280, 960), QRect(600, 965, 30, 30)};
  const int bottom = panel.available.bottom();  // on the panel's edge
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  window.popUp(panel.tray, QPoint(), panel.available);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  // Fixed before anything is added, so that the later comparisons start from a window that already
  // sits on the edge.
  ASSERT_EQ(window.geometry().bottom(), bottom);
  const int top = window.y();

  // A toast shows at once; the volume card arrives with the next layout pass.
  services->showToast("Recording saved to a folder whose name is long enough to need a second line");
  EXPECT_LT(window.y(), top);
  EXPECT_EQ(window.geometry().bottom(), bottom);
  const int withToast = window.y();
  ASSERT_TRUE(prefs.setBool(std::string(PreferenceKey::perAppVolume), true));
  for (int i = 0; i < 6; ++i) QCoreApplication::processEvents();
  ASSERT_NE(window.volumeSection(), nullptr);
  EXPECT_LT(window.y(), withToast);
  EXPECT_EQ(window.geometry().bottom(), bottom);
  EXPECT_TRUE(panel.available.contains(window.geometry()));
}

TEST_F(MenuBarWindowFixture, TabsSwitchByShortcutAndOpenTheMatchingPage) {
  feed(3);
  MenuBarWindow window(*services, prefs, host, ColorScheme::dark);
  window.popUp(QRect(10, 0, 20, 20), QPoint());
  EXPECT_EQ(window.tab(), CompactTab::overview);

  // Qt delivers a window's shortcuts while that window is active, so the key click has to wait for
  // activation.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(window.tab(), CompactTab::gpu);
  // The GPU tab asks the metrics for per-app GPU figures. The steps below leave it twice, once for
  // memory and once for the overview, since both ways out must withdraw the request.
  EXPECT_TRUE(services->metrics().showsPerAppGPU());
  window.openCurrentPage();
  EXPECT_EQ(services->navigation().selection(), SidebarItem::gpu);
  // The main window is opened first and the application activated after it.
  EXPECT_EQ(calls, (std::vector<std::string>{"main", "activate"}));

  window.setTab(CompactTab::memory);
  EXPECT_FALSE(services->metrics().showsPerAppGPU());
  window.setTab(CompactTab::gpu);
  window.setTab(CompactTab::overview);
  EXPECT_FALSE(services->metrics().showsPerAppGPU());
  window.setTab(CompactTab::projects);
  window.openCurrentPage();
  EXPECT_EQ(services->navigation().selection(), SidebarItem::projects);

  // Cleared so that the list at the end holds the calls of customize() and lookForSlowdown() and
  // nothing from the page opened above.
  calls.clear();
  window.customize();
  EXPECT_EQ(prefs.text(PreferenceKey::settingsTab), "menuBar");
  window.lookForSlowdown();
  EXPECT_TRUE(services->models().slowdown().isPresented());
  EXPECT_EQ(calls, (std::vector<std::string>{"settings", "activate", "main", "activate", "look"}));
}

// Five of the eight rows are hidden, which leaves uptime, cpu and gpu at positions 0 to 2. Moving
// position 0 below position 2 must put uptime right after gpu in the stored order, ahead of the
// hidden rows, which keep their order among themselves.
TEST_F(MenuBarWindowFixture, DraggingAnOverviewRowBelowTheLastShownStoresItAheadOfTheHiddenOnes) {
  feed(3);
  (void)prefs.setText(PreferenceKey::overviewHiddenRows, "memory,disk,network,battery,temperature");
  MenuBarWindow window(*services, prefs, host, ColorScheme::light);
  window.popUp(QRect(10, 0, 20, 20), QPoint());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();  // lays the page out
  auto* overview = qobject_cast<CompactOverviewView*>(window.page());
  ASSERT_NE(overview, nullptr);
  ReorderableStackBase* stack = overview->figuresStack();
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->rowCount(), 3u);  // uptime, cpu, gpu
  EXPECT_EQ(stack->spacing(), 8);
  EXPECT_TRUE(stack->dividerLines().empty());

  // Uptime (a plain row, not a button) lifted below the gpu row.
  QWidget* uptime = stack->rowWidget(0);
  // Six pixels below the centre of the gpu row, so the pointer is clearly past its middle.
  const QPoint below = stack->rowWidget(2)->geometry().center() + QPoint(0, 6);
  QTest::mousePress(uptime, Qt::LeftButton, {}, uptime->rect().center());
  // Mouse positions are relative to the widget that receives them, so the point is mapped from the
  // stack into the lifted row. It is mapped again for the release, because the row may have moved
  // by then.
  QTest::mouseMove(uptime, uptime->mapFrom(stack, below));
  ASSERT_EQ(stack->draggedRow(), 0u);
  // A snapshot while the row is lifted waits: the rows stay under the pointer.
  feed(1);
  QCoreApplication::processEvents();
  // The same pointer means that the new snapshot did not rebuild the stack; a rebuild here would
  // destroy the row being dragged.
  ASSERT_EQ(overview->figuresStack(), stack);
  QTest::mouseRelease(uptime, Qt::LeftButton, {}, uptime->mapFrom(stack, below));
  // The row glides onto its place before the move is stored.
  const QPointer<ReorderableStackBase> landing(stack);
  // Storing the move may replace the stack, so the guarded pointer turning null counts as landed
  // just like a stack that has no dragged row.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !landing || !landing->draggedRow(); }, 3000));

  using R = OverviewRow;
  EXPECT_EQ(CompactLayout::fromText(prefs.text(PreferenceKey::compactLayout).value_or("")).rows,
            (std::vector<R>{R::cpu, R::gpu, R::uptime, R::memory, R::disk, R::network, R::battery, R::temperature}));
  QCoreApplication::processEvents();
  std::vector<R> shown;
  for (const auto& [row, value] : overview->shownRows()) shown.push_back(row);
  EXPECT_EQ(shown, (std::vector<R>{R::cpu, R::gpu, R::uptime}));
  // The press and release on a row must count as a drag and not as a click that opens another tab.
  EXPECT_EQ(window.tab(), CompactTab::overview);
}

}  // namespace menu_bar_window_tests
}  // namespace ombrelith::ui

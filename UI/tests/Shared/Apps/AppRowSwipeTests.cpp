// The app rows' touchpad swipe: the rule on its own, then the list fed the
// wheel events a touchpad sends (with and without phases).

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointingDevice>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedDeveloperSources.h"
#include "Simulated/SimulatedServices.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Apps/AppListView.h"
#include "UI/Shared/Apps/AppRowSwipe.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryMetrics.h"

namespace ombrelith::ui {
namespace app_row_swipe_tests {

using O = RowSwipe::Outcome;

TEST(RowSwipe, WhereTheRowRestsAfterAMovement) {
  // Two actions of 84 on a row 400 wide: open from 84, full from 252.
  struct Case {
    const char* name;
    // Each pair is one dx, dy step of the fingers; a negative dx uncovers the actions.
    std::vector<std::pair<double, double>> moves;
    O outcome;
    // Where the row rests once the fingers are lifted. It is 0 after a full swipe as well, since
    // the row goes back while its action runs.
    double offset;
  };
  // Steps add up within a movement. -40 and -43 make 83, one short of half of the 168 that two
  // actions take, so the row closes; -40 and -44 make 84 and it opens to 168. In the same way 251
  // still only opens, while 252 runs the first action.
  const Case cases[] = {
      {"a little sideways is nothing", {{-3, 0}, {-4, 0}}, O::none, 0},
      {"less than half the actions closes", {{-40, 0}, {-43, 0}}, O::closed, 0},
      {"half the actions opens", {{-40, 0}, {-44, 0}}, O::open, 168},
      {"past the actions still just opens", {{-200, 0}, {-51, 0}}, O::open, 168},
      {"past the full mark runs the first action", {{-200, 0}, {-52, 0}}, O::full, 0},
      {"towards the trailing edge uncovers nothing", {{60, 0}, {60, 0}}, O::closed, 0},
      {"a scroll first stays a scroll", {{0, -9}, {-200, 0}}, O::none, 0},
      {"mostly downward is a scroll", {{-6, 8}, {-200, 0}}, O::none, 0},
  };
  for (const auto& c : cases) {
    // A new object for each case, because an open row would be carried into the next movement.
    RowSwipe swipe;
    swipe.begin("code", 2, 400);
    // The first clear direction settles the whole movement: after {0, -9} the 200 sideways no
    // longer move the row.
    for (const auto& [dx, dy] : c.moves) swipe.moved(dx, dy);
    // Has to come before the offset is read, since ending the movement is what puts the row at its
    // resting place.
    EXPECT_EQ(swipe.ended(), c.outcome) << c.name;
    EXPECT_DOUBLE_EQ(swipe.offset, c.offset) << c.name;
    if (c.outcome == O::full) {
      EXPECT_EQ(swipe.key, "code") << c.name;  // the action's row
    }
  }
}

TEST(RowSwipe, AnOpenRowGoesOnOrClosesAndRowsWithoutActionsNeverSwipe) {
  // One object runs through every step below, so each part starts from the state the one before
  // left.
  RowSwipe swipe;
  swipe.begin("code", 2, 400);
  swipe.moved(-120, 0);
  ASSERT_EQ(swipe.ended(), O::open);

  // The same row goes on from where it rests: back most of the way closes.
  swipe.begin("code", 2, 400);
  // True means the row took the movement; false, as further down, leaves it to the list.
  EXPECT_TRUE(swipe.moved(100, 0));
  // The row rested at 168, and 100 back leaves 68. That is under the 84 needed to stay open, so it
  // closes.
  EXPECT_DOUBLE_EQ(swipe.offset, 68);
  EXPECT_EQ(swipe.ended(), O::closed);
  EXPECT_FALSE(swipe.isOpen());

  // Another row's movement closes the open one at once.
  swipe.begin("code", 2, 400);
  swipe.moved(-120, 0);
  ASSERT_EQ(swipe.ended(), O::open);
  swipe.begin("files", 2, 400);
  // Nothing has moved yet: beginning on another key is enough to drop the old offset, and ending
  // without a step then gives none.
  EXPECT_DOUBLE_EQ(swipe.offset, 0);
  EXPECT_EQ(swipe.ended(), O::none);

  // A scroll puts an open row away.
  swipe.begin("code", 2, 400);
  swipe.moved(-120, 0);
  ASSERT_EQ(swipe.ended(), O::open);
  swipe.begin("code", 2, 400);
  // The movement is refused as a swipe, yet it still closes the row that was open.
  EXPECT_FALSE(swipe.moved(0, 30));
  EXPECT_FALSE(swipe.isOpen());

  // The system's row and this app's own have no actions: the movement is
  // the list's.
  swipe.begin("system", 0, 400);
  // With no actions there is nothing to uncover, so even 300 sideways is refused and the offset
  // stays 0.
  EXPECT_FALSE(swipe.moved(-300, 0));
  EXPECT_EQ(swipe.ended(), O::none);
  EXPECT_DOUBLE_EQ(swipe.offset, 0);
}

// ---------------------------------------------------------------------------
// Over the list

struct Hub {
  // Declared first and so destroyed last, because the preferences file lies inside this folder.
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::shared_ptr<simulated::SimulatedSnapshotSource> snapshots =
      std::make_shared<simulated::SimulatedSnapshotSource>(simulated::SimulatedSnapshotSource::demonstrationSeed, true);
  std::shared_ptr<LiveMetrics> metrics = std::make_shared<LiveMetrics>(snapshots, true);
  std::shared_ptr<simulated::SimulatedDevServers> devServers =
      std::make_shared<simulated::SimulatedDevServers>(core::ReferenceClock::now());
  std::unique_ptr<AppServices> hub;

  Hub() {
    hub = std::make_unique<AppServices>(
        metrics, nullptr, std::make_shared<simulated::SimulatedAlertStateStore>(), core::AlertSettings::defaults(),
        devServers, devServers, [](const core::AlertSettings&) {}, prefs);
    // Inline again, so a click or a swipe has had its effect when the event returns.
    hub->setRunner([](std::function<void()> work) { work(); });
    metrics->setVisible(true, LiveMetrics::Surface::mainWindow);
    auto snapshot = std::make_shared<core::Snapshot>();
    snapshot->at = core::ReferenceClock::now();
    // The system entry is here for its row without actions; the other two can be swiped.
    const std::tuple<const char*, const char*, double> apps[] = {
        {"org.gnome.Nautilus", "Files", 20}, {"system", "System", 10}, {"code", "Code", 5}};
    std::int32_t pid = 10;
    for (const auto& [id, name, cpu] : apps) {
      core::AppAggregate app;
      app.app = {id, name, id, "",
                 std::string(id) == "system" ? core::AppIdentity::Kind::system : core::AppIdentity::Kind::app};
      app.processCount = 2;
      app.cpuPercent = cpu;
      snapshot->apps.push_back(app);
      for (int i = 0; i < 2; ++i) {
        core::ProcessSample sample;
        sample.pid = pid + i;
        sample.app = id;
        sample.name = std::string(name) + "-worker";
        snapshot->processes.push_back(sample);
      }
      pid += 10;
    }
    metrics->apply(snapshot);
  }
};

struct SwipeList {
  // The list is initialised from h and must be destroyed before it, so the order of these two
  // members matters.
  Hub h;
  AppListView list{*h.metrics, core::Metric::cpu, appListServices(*h.hub)};

  SwipeList() {
    list.resize(500, 300);
    list.show();
    // Row positions are only dependable once the window is laid out and shown. This is an EXPECT
    // because the ASSERT macros of GoogleTest cannot be used in a constructor.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
  }
  QWidget* viewport() { return list.tree().viewport(); }
  QPoint middleOf(const std::string& appID) {
    // visualRect answers in viewport coordinates, the ones that wheel and the mouse clicks below
    // work in.
    return list.tree().visualRect(list.model().appIndex(appID)).center();
  }
  // One wheel event from a touchpad's two fingers; true when the list
  // did not take it as a scroll.
  bool wheel(QPoint at, QPoint pixels, Qt::ScrollPhase phase) {
    QWheelEvent event(at, viewport()->mapToGlobal(at), pixels, pixels * 2, Qt::NoButton, Qt::NoModifier, phase,
                      false, Qt::MouseEventSynthesizedBySystem);
    // Sent, not posted: the handlers have run when this returns, so the accepted flag can be read
    // right after.
    QCoreApplication::sendEvent(viewport(), &event);
    return event.isAccepted();
  }
  void swipe(const std::string& appID, std::vector<int> steps) {
    // Taken once before the first event, so the whole movement happens at one spot even while the
    // row slides.
    const QPoint at = middleOf(appID);
    // The beginning and the end carry no distance; only the steps between them move the row.
    wheel(at, {}, Qt::ScrollBegin);
    for (const int dx : steps) wheel(at, {dx, 0}, Qt::ScrollUpdate);
    wheel(at, {}, Qt::ScrollEnd);
  }
  const std::optional<ConfirmedAction::Request>& pending() { return h.hub->confirmedAction().pending(); }
};

TEST(AppRowSwipe, APartialSwipeOpensTheActionsAndAClickRunsOne) {
  SwipeList view;
  ASSERT_NE(view.list.swipe(), nullptr);
  // The steps add up to 160, enough to open the row but not to run its first action.
  view.swipe("code", {-40, -40, -40, -40});
  const auto& state = view.list.swipe()->state();
  ASSERT_TRUE(state.isOpen());
  EXPECT_EQ(state.key, "code");
  // The width may exceed the standard one, so the offset is compared with the width in use and not
  // with a fixed number.
  EXPECT_GE(state.actionWidth, RowSwipe::standardActionWidth);
  EXPECT_DOUBLE_EQ(state.offset, 2 * state.actionWidth);
  EXPECT_FALSE(view.pending());  // opening runs nothing

  // Force Quit outermost, then Quit; clicking Quit asks to quit Code.
  const auto rects = view.list.swipe()->actionRects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0].first.action, AppListAction::forceQuit);
  EXPECT_EQ(rects[0].first.text, "Force Quit");
  EXPECT_EQ(rects[1].first.action, AppListAction::quit);
  // The outermost action comes first in the list and lies furthest to the right.
  EXPECT_GT(rects[0].second.left(), rects[1].second.left());
  // The uncovered actions belong to a child widget above the viewport. The click has to go to that
  // widget, with the point mapped into its coordinates.
  QWidget* cover = view.viewport()->childAt(rects[1].second.center());
  ASSERT_NE(cover, nullptr);
  QTest::mouseClick(cover, Qt::LeftButton, {}, cover->mapFrom(view.viewport(), rects[1].second.center()));
  ASSERT_TRUE(view.pending());
  EXPECT_EQ(view.pending()->title, "Quit Code?");
  // Choosing an action closes the row at once, without waiting for the confirmation to be
  // answered.
  EXPECT_FALSE(view.list.swipe()->state().isOpen());
  view.h.hub->confirmedAction().cancel();
}

TEST(AppRowSwipe, AFullSwipeAsksToForceQuitAndRowsWithoutActionsScroll) {
  SwipeList view;
  // 450 in total runs the first action, Force Quit, which still has to be confirmed.
  view.swipe("org.gnome.Nautilus", {-150, -150, -150});
  ASSERT_TRUE(view.pending());
  EXPECT_EQ(view.pending()->title, "Force Quit Files?");
  EXPECT_FALSE(view.list.swipe()->state().isOpen());
  // Needed by the end of this test, which expects that nothing is pending after the system's row
  // was swiped.
  view.h.hub->confirmedAction().cancel();

  // The system's row: nothing opens and the events are the list's.
  const QPoint at = view.middleOf("system");
  view.wheel(at, {}, Qt::ScrollBegin);
  EXPECT_FALSE(view.list.swipe()->state().isOpen());
  view.wheel(at, {-150, 0}, Qt::ScrollUpdate);
  view.wheel(at, {}, Qt::ScrollEnd);
  EXPECT_FALSE(view.list.swipe()->state().isOpen());
  EXPECT_FALSE(view.pending());
}

TEST(AppRowSwipe, WithoutPhasesAPauseEndsTheMovementAndAClickBesideCloses) {
  SwipeList view;
  const QPoint at = view.middleOf("code");
  // Without phases no event marks the end, so the row is still tracking after the fourth step.
  for (int i = 0; i < 4; ++i) view.wheel(at, {-40, 0}, Qt::NoScrollPhase);
  EXPECT_TRUE(view.list.swipe()->state().tracking);
  // Only the passing of time ends this movement. The wait returns as soon as the row is open and
  // gives up after two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return view.list.swipe()->state().isOpen(); }, 2000));
  EXPECT_DOUBLE_EQ(view.list.swipe()->state().offset, 2 * view.list.swipe()->state().actionWidth);

  // A new sample keeps the open row open; a click on another row closes it.
  view.list.refresh();
  EXPECT_TRUE(view.list.swipe()->state().isOpen());
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.middleOf("org.gnome.Nautilus"));
  EXPECT_FALSE(view.list.swipe()->state().isOpen());
  // The click that closed the open row must not have run one of its actions.
  EXPECT_FALSE(view.pending());

  // Without a hub there is no swipe at all.
  AppListView preview(*view.h.metrics, core::Metric::cpu, std::nullopt);
  EXPECT_EQ(preview.swipe(), nullptr);
  // The actions are empty for an app that has some in a list with services.
  EXPECT_TRUE(preview.swipeActions(view.h.metrics->appList()->apps.front()).empty());
}

}  // namespace app_row_swipe_tests
}  // namespace ombrelith::ui

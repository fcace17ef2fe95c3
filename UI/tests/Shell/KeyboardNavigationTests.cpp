#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Core/Devices/SleepBlockers.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Overview/OverviewEditor.h"
#include "UI/Shared/Day/DayTimelineView.h"
#include "UI/Shared/Day/TodayCard.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/BatteryTabCards.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageFactory.h"

namespace ombrelith::ui {
namespace keyboard_navigation_tests {

void settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

// The demonstration window with every page, shown and active, driven by
// key presses alone.
class KeyboardOnly : public ::testing::Test {
 protected:
  void SetUp() override {
    SpringMotion::overrideReduceMotion(true);  // tiles land at once
    hub = AppServices::preview(prefs);
    MainWindow::Options options;
    options.pages = makePage;
    window = std::make_unique<MainWindow>(*hub, prefs, std::move(options));
    window->resize(Tokens::Layout::mainWindow.toSize());
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy delivered(&hub->metrics(), &LiveMetrics::snapshotChanged);
    if (!hub->metrics().snapshot()) {
      ASSERT_TRUE(delivered.wait(5000));
    }
    settle();
  }
  void TearDown() override {
    window.reset();
    SpringMotion::overrideReduceMotion(std::nullopt);
  }

  // Presses Tab on whatever has the focus until `wanted` holds for it; the
  // focused widget then, or none after a full round of the window.
  QWidget* tabUntil(const std::function<bool(QWidget*)>& wanted) {
    for (int presses = 0; presses < 400; ++presses) {
      QWidget* focused = QApplication::focusWidget();
      if (!focused) return nullptr;
      if (wanted(focused)) return focused;
      QTest::keyClick(focused, Qt::Key_Tab);
      settle();
    }
    return nullptr;
  }

  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  std::unique_ptr<AppServices> hub;
  std::unique_ptr<MainWindow> window;
};

TEST_F(KeyboardOnly, TabThenReturnOrSpaceOpensARowATileAndASheet) {
  const auto startOnOverview = [this] {
    hub->navigation().setSelection(SidebarItem::overview);
    settle();
    window->sidebar().setFocus(Qt::TabFocusReason);
    settle();
  };

  // The checkup line, a row: the ring shows, Space opens its page.
  startOnOverview();
  QWidget* row = tabUntil([](QWidget* w) {
    auto* clickable = qobject_cast<ClickableRow*>(w);
    return clickable && clickable->hasAction();
  });
  ASSERT_TRUE(row);
  ASSERT_TRUE(FocusRing::of(row));
  EXPECT_TRUE(FocusRing::of(row)->isVisible());
  QTest::keyClick(row, Qt::Key_Space);
  settle();
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::checkup);

  // A tile: Return opens its page.
  startOnOverview();
  QWidget* tile = tabUntil([](QWidget* w) { return w->objectName() == QStringLiteral("disk"); });
  ASSERT_TRUE(tile);
  ASSERT_TRUE(FocusRing::of(tile));
  EXPECT_TRUE(FocusRing::of(tile)->isVisible());
  QTest::keyClick(tile, Qt::Key_Return);
  settle();
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::disk);

  // To a screen reader the same tile is a button, and its press opens it.
  startOnOverview();
  tile = tabUntil([](QWidget* w) { return w->objectName() == QStringLiteral("disk"); });
  ASSERT_TRUE(tile);
  auto* reader = QAccessible::queryAccessibleInterface(tile);
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->role(), QAccessible::Button);
  ASSERT_TRUE(reader->actionInterface());
  ASSERT_TRUE(reader->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  settle();
  EXPECT_EQ(hub->navigation().selection(), SidebarItem::disk);

  // Past the tiles, the editor's sheet opens with Space.
  startOnOverview();
  QWidget* edit = tabUntil([](QWidget* w) {
    auto* button = qobject_cast<QPushButton*>(w);
    return button && button->text().startsWith(QStringLiteral("Edit Overview"));
  });
  ASSERT_TRUE(edit);
  QTest::keyClick(edit, Qt::Key_Space);
  settle();
  auto* sheet = qobject_cast<OverviewEditor*>(QApplication::activeModalWidget());
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible());
  sheet->reject();
}

TEST_F(KeyboardOnly, TheRingShowsForKeyboardFocusOnlyAndGoesWithTheFocus) {
  hub->navigation().setSelection(SidebarItem::overview);
  settle();
  window->sidebar().setFocus(Qt::TabFocusReason);
  settle();
  QWidget* tile = tabUntil([](QWidget* w) { return w->objectName() == QStringLiteral("cpu"); });
  ASSERT_TRUE(tile);
  auto* ring = FocusRing::of(tile);
  ASSERT_TRUE(ring);
  EXPECT_TRUE(ring->isVisible());
  EXPECT_EQ(ring->geometry(), tile->rect());
  // For a person to look at: the ring on the page.
  std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
  window->grab().save(QString::fromStdString(std::string(OMBRELITH_RENDER_DIR) + "/overview-keyboard-focus-light.png"));

  QTest::keyClick(tile, Qt::Key_Tab);
  settle();
  EXPECT_FALSE(ring->isVisible());

  // Focus from a click shows no ring.
  tile->setFocus(Qt::MouseFocusReason);
  settle();
  EXPECT_TRUE(tile->hasFocus());
  EXPECT_FALSE(ring->isVisible());
}

// The custom-painted clickable parts outside the window's walk above: each
// takes Tab focus and opens with Return, Enter or Space.
TEST(KeyboardOpens, TheTodayCardANoteOfTheDayAndTheSleepBlockersBanner) {
  testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  auto hub = AppServices::preview(prefs);
  const core::Date now = core::ReferenceClock::now();
  for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    TodayCard today(hub->pageServices(), false, nullptr, [now] { return now; });
    EXPECT_TRUE(today.focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(FocusRing::of(&today));
    hub->navigation().setSelection(SidebarItem::overview);
    QTest::keyClick(&today, key);
    EXPECT_EQ(hub->navigation().selection(), SidebarItem::history) << key;
    EXPECT_TRUE(hub->navigation().historyDay()) << key;

    int edits = 0;
    core::DayEvent note{now, std::nullopt, core::DayEvent::Note{{}, "Standup"}};
    DayEventRow row(
        note, {}, true, "Standup", "09:00", 40, [](const core::AppIdentity&) {}, [&] { ++edits; });
    EXPECT_TRUE(row.focusPolicy() & Qt::TabFocus);
    EXPECT_TRUE(FocusRing::of(&row));
    QTest::keyClick(&row, key);
    EXPECT_EQ(edits, 1) << key;
  }
  // The battery page's sleep blockers banner.
  struct NoBlockers final : core::SleepBlockerSource {
    std::vector<core::SleepBlocker> blockers() override { return {}; }
  };
  int opened = 0;
  SleepBlockersBanner banner(std::make_shared<NoBlockers>(), [](std::function<void()> work) { work(); },
                             [&] { ++opened; });
  EXPECT_TRUE(banner.focusPolicy() & Qt::TabFocus);
  EXPECT_TRUE(FocusRing::of(&banner));
  QTest::keyClick(&banner, Qt::Key_Return);
  EXPECT_EQ(opened, 1);

  // An event that opens nothing takes no focus.
  core::DayEvent sleep{now, std::nullopt, core::DayEvent::Sleep{}};
  DayEventRow row(
      sleep, {}, true, "Sleep", "01:00", 40, [](const core::AppIdentity&) {}, [] {});
  EXPECT_EQ(row.focusPolicy(), Qt::NoFocus);
}

}  // namespace keyboard_navigation_tests
}  // namespace ombrelith::ui

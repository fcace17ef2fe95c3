#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/CardParts.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Live/SettingsChoices.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuBarWindow.h"

// The tray item in every look and the tray window on every tab are drawn by
// the gallery's list (ShellScreens.cpp), which ScreenGalleryRenders saves
// under the build tree for a person to look at; these tests hold that list
// to covering every look and tab and check what the renders must show. The
// drag below is a moment of a gesture rather than a screen, so it is drawn
// and saved here.

namespace ombrelith::ui {
namespace menu_bar_render_tests {

std::vector<core::SharedSnapshot> trayDemoTicks(int count) {
  simulated::SimulatedSnapshotSource source;
  std::vector<core::SharedSnapshot> ticks;
  for (int i = 0; i < count; ++i) ticks.push_back(std::make_shared<const core::Snapshot>(source.tick()));
  return ticks;
}

std::string trayRenderPath(const std::string& name) {
  std::filesystem::create_directories(OMBRELITH_RENDER_DIR);
  return std::string(OMBRELITH_RENDER_DIR) + "/" + name + ".png";
}

const Screen* galleryScreen(const std::string& page, const std::string& state) {
  for (const auto& screen : screens())
    if (screen.page == page && screen.state == state) return &screen;
  return nullptr;
}

QImage drawScreen(ScreenStage& stage, const Screen& screen, double scale) {
  stage.use(ColorScheme::light, scale);
  return screen.draw(stage);
}

TEST(MenuBarRenders, TrayIconInEveryLookAtBothScales) {
  struct Look {
    std::string name;
    bool wide;  // the icon-only look has no wide form
  };
  std::vector<Look> looks;
  for (const auto mode : core::allCases<MenuBarMode>())
    looks.push_back({std::string(core::toString(mode)), mode != MenuBarMode::icon});
  looks.push_back({"stacked-network-both", true});
  looks.push_back({"graph-network", true});

  ScreenStage stage;
  for (const auto& look : looks) {
    const Screen* square = galleryScreen("tray-icon", look.name + "-square");
    ASSERT_NE(square, nullptr) << look.name;
    EXPECT_EQ(square->scales, (std::vector<double>{1, 2})) << look.name;
    // The square item is 22 points on a panel strip: twice the pixels at 2x.
    const QImage oneX = drawScreen(stage, *square, 1);
    const QImage twoX = drawScreen(stage, *square, 2);
    EXPECT_EQ(twoX.size(), oneX.size() * 2) << look.name;
    if (!look.wide) {
      EXPECT_EQ(galleryScreen("tray-icon", look.name + "-wide"), nullptr);
      continue;
    }
    const Screen* wide = galleryScreen("tray-icon", look.name + "-wide");
    const Screen* strained = galleryScreen("tray-icon", look.name + "-wide-strain");
    ASSERT_TRUE(wide && strained) << look.name;
    EXPECT_EQ(wide->scales, (std::vector<double>{1, 2})) << look.name;
    // A strained reading shows on the item.
    EXPECT_NE(drawScreen(stage, *wide, 2), drawScreen(stage, *strained, 2)) << look.name;
  }
}

TEST(MenuBarRenders, TrayWindowOnEveryTabAndTheSettingsPane) {
  ASSERT_NE(galleryScreen("settings", "tray"), nullptr);
  ScreenStage stage;
  std::vector<QImage> tabs;
  for (const auto tab : CompactTabs::all) {
    const Screen* screen = galleryScreen("tray-window", std::string(core::toString(tab)));
    ASSERT_NE(screen, nullptr) << core::toString(tab);
    tabs.push_back(drawScreen(stage, *screen, 1));
  }
  // Every tab shows its own page.
  for (std::size_t a = 0; a < tabs.size(); ++a)
    for (std::size_t b = a + 1; b < tabs.size(); ++b)
      EXPECT_NE(tabs[a], tabs[b]) << core::toString(CompactTabs::all[a]) << " " << core::toString(CompactTabs::all[b]);
}

TEST(MenuBarRenders, TrayOverviewWhileARowIsDraggedAndAfterTheDrop) {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  Customization customization(prefs);
  Tokens::useCustomization(&customization);
  auto services = AppServices::preview(prefs);
  services->metrics().stop();
  services->metrics().ingest(trayDemoTicks(130));
  overrideColorScheme(ColorScheme::light);
  {
    MenuBarWindow window(*services, prefs, {}, ColorScheme::light);
    window.popUp(QRect(900, 0, 24, 24), QPoint());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();  // lays the page out
    auto* overview = qobject_cast<CompactOverviewView*>(window.page());
    ASSERT_NE(overview, nullptr);
    ReorderableStackBase* stack = overview->figuresStack();
    ASSERT_NE(stack, nullptr);
    ASSERT_GE(stack->rowCount(), 4u);

    // The CPU row lifted down past the next two rows (a row passes the one
    // below it once its middle is lower than that row's would be without it).
    QWidget* cpu = stack->rowWidget(1);
    const QPoint to = stack->rowWidget(3)->geometry().center() - QPoint(0, 4);
    QTest::mousePress(cpu, Qt::LeftButton, {}, cpu->rect().center());
    QTest::mouseMove(cpu, cpu->mapFrom(stack, to));
    ASSERT_TRUE(stack->draggedRow());
    QTest::qWait(SpringMotion::settleMilliseconds + 50);  // the other rows glide into their places
    ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString(trayRenderPath("tray-window-overview-dragging"))));
    QTest::mouseRelease(cpu, Qt::LeftButton, {}, cpu->mapFrom(stack, to));
    // The row glides onto its place before the move is stored.
    const QPointer<ReorderableStackBase> landing(stack);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !landing || !landing->draggedRow(); }, 3000));
    QCoreApplication::processEvents();  // the overview rebuilds from the stored order
    QCoreApplication::processEvents();  // and lays the new rows out
    window.adjustSize();
    ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString(trayRenderPath("tray-window-overview-dropped"))));
    EXPECT_EQ(overview->shownRows().at(3).first, OverviewRow::cpu);
  }
  overrideColorScheme(std::nullopt);
  Tokens::useCustomization(nullptr);
}

// At the tray window's fixed width every overview row shows its whole title:
// the two network rates once cut "Network" to "Ne…".
TEST(MenuBarRenders, TrayOverviewTitlesShowWhole) {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  auto services = AppServices::preview(prefs);
  services->metrics().stop();
  services->metrics().ingest(trayDemoTicks(130));
  MenuBarWindow window(*services, prefs, {}, ColorScheme::light);
  window.popUp(QRect(900, 0, 24, 24), QPoint());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  auto* overview = qobject_cast<CompactOverviewView*>(window.page());
  ASSERT_NE(overview, nullptr);
  int checked = 0;
  for (const auto& [row, value] : overview->shownRows()) {
    const QString title = QString::fromStdString(overviewRowTitle(row));
    for (auto* label : overview->findChildren<CardElidedLabel*>()) {
      if (label->text() != title) continue;
      ++checked;
      EXPECT_LE(label->fontMetrics().horizontalAdvance(title), label->width()) << title.toStdString() << " beside "
                                                                               << value;
    }
  }
  EXPECT_GE(checked, 6);
}

}  // namespace menu_bar_render_tests
}  // namespace ombrelith::ui

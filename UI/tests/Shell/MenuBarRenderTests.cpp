#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuBarWindow.h"
#include "UI/Shell/PreferenceKeys.h"

// Renders the tray window's overview while a row is dragged and after the
// drop, from the demonstration data, to PNGs under the build tree for a
// person to look at. The other tray renders are the gallery's.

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

    // The CPU row lifted halfway down past the next two rows.
    QWidget* cpu = stack->rowWidget(1);
    const QPoint to = stack->rowWidget(3)->geometry().center() + QPoint(0, 4);
    QTest::mousePress(cpu, Qt::LeftButton, {}, cpu->rect().center());
    QTest::mouseMove(cpu, cpu->mapFrom(stack, to));
    ASSERT_TRUE(stack->draggedRow());
    ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString(trayRenderPath("tray-window-overview-dragging"))));
    QTest::mouseRelease(cpu, Qt::LeftButton, {}, cpu->mapFrom(stack, to));
    QCoreApplication::processEvents();  // the overview rebuilds from the stored order
    QCoreApplication::processEvents();  // and lays the new rows out
    window.adjustSize();
    ASSERT_TRUE(window.grab().toImage().save(QString::fromStdString(trayRenderPath("tray-window-overview-dropped"))));
    EXPECT_EQ(overview->shownRows().at(3).first, OverviewRow::cpu);
  }
  overrideColorScheme(std::nullopt);
  Tokens::useCustomization(nullptr);
}

}  // namespace menu_bar_render_tests
}  // namespace ombrelith::ui

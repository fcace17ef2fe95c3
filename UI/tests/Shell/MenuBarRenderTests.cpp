#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <filesystem>

#include "Core/Foundation/Preferences.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/ReorderableStack.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MenuBarIcon.h"
#include "UI/Shell/MenuBarSettings.h"
#include "UI/Shell/MenuBarWindow.h"
#include "UI/Shell/PreferenceKeys.h"

// Renders the tray item in every look and the tray window on every tab, in
// light and dark, from the demonstration data, to PNGs under the build tree
// for a person to look at.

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

// The picture on a strip of panel colour, as a panel would show it.
void saveOnPanel(const QImage& picture, const QColor& panel, const std::string& name) {
  ASSERT_FALSE(picture.isNull()) << name;
  QImage strip(picture.size() + QSize(16, 8) * picture.devicePixelRatio(), QImage::Format_ARGB32);
  strip.fill(panel);
  QPainter painter(&strip);
  painter.drawImage(
      QPoint(static_cast<int>(8 * picture.devicePixelRatio()), static_cast<int>(4 * picture.devicePixelRatio())),
      picture);
  painter.end();
  ASSERT_TRUE(strip.save(QString::fromStdString(trayRenderPath(name))));
}

TEST(MenuBarRenders, TrayIconInEveryLookAtBothScales) {
  LiveMetrics metrics(nullptr, true);
  metrics.ingest(trayDemoTicks(130));
  const MenuBarReading shared = *metrics.menuBar();
  metrics.setFigureChoices({.network = NetworkFigure::both});
  const MenuBarReading bothWays = *metrics.menuBar();
  MenuBarReading strained = shared;
  strained.strain = core::StrainReason::cpu;

  struct Look {
    std::string name;
    MenuBarConfiguration configuration;
    const MenuBarReading* reading = nullptr;  // the shared one when none
  };
  std::vector<Look> looks;
  for (const auto mode : core::allCases<MenuBarMode>()) {
    MenuBarConfiguration configuration;
    configuration.mode = mode;
    looks.push_back({std::string(core::toString(mode)), configuration});
  }
  MenuBarConfiguration network;
  network.mode = MenuBarMode::stacked;
  network.stacked = {MenuBarMetric::cpu, MenuBarMetric::network, MenuBarMetric::battery};
  network.choices.network = NetworkFigure::both;
  looks.push_back({"stacked-network-both", network, &bothWays});
  MenuBarConfiguration graphNetwork;
  graphNetwork.mode = MenuBarMode::graph;
  graphNetwork.metric = MenuBarMetric::network;
  looks.push_back({"graph-network", graphNetwork});

  for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
    const QColor ink = Tokens::Colors::label(scheme);
    const QColor panel = Tokens::Colors::windowBackground(scheme);
    for (const auto& look : looks) {
      const MenuBarReading& reading = look.reading ? *look.reading : shared;
      for (const double scale : {1.0, 2.0}) {
        const std::string at = scale == 1.0 ? "@1x" : "@2x";
        saveOnPanel(MenuBarIcon::squareImage(look.configuration, reading, std::nullopt, ink, 22, scale), panel,
                    "tray-icon-square-" + look.name + at + suffix);
        if (look.configuration.mode == MenuBarMode::icon) continue;
        const auto picture = MenuBarIcon::render(look.configuration, reading, ink);
        saveOnPanel(scale == 1.0 ? picture.image1x : picture.image2x, panel,
                    "tray-icon-wide-" + look.name + at + suffix);
      }
      if (look.configuration.mode != MenuBarMode::icon)
        saveOnPanel(MenuBarIcon::render(look.configuration, strained, ink).image2x, panel,
                    "tray-icon-wide-" + look.name + "-strain" + suffix);
    }
  }
}

TEST(MenuBarRenders, TrayWindowOnEveryTabAndTheSettingsPane) {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  Customization customization(prefs);
  Tokens::useCustomization(&customization);
  auto services = AppServices::preview(prefs);
  services->metrics().stop();  // the demonstration ticks below, nothing else
  services->metrics().ingest(trayDemoTicks(130));

  for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
    overrideColorScheme(scheme);
    const std::string suffix = scheme == ColorScheme::light ? "-light" : "-dark";
    MenuBarWindow window(*services, prefs, {}, scheme);
    window.popUp(QRect(900, 0, 24, 24), QPoint());
    for (const auto tab : CompactTabs::all) {
      window.setTab(tab);
      QCoreApplication::processEvents();
      window.adjustSize();
      const QImage image = window.grab().toImage();
      ASSERT_TRUE(image.save(
          QString::fromStdString(trayRenderPath("tray-window-" + std::string(core::toString(tab)) + suffix))));
    }
    window.hide();

    MenuBarSettingsPane pane(services->metrics(), prefs, scheme);
    pane.resize(480, 720);
    pane.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(pane.grab().toImage().save(QString::fromStdString(trayRenderPath("tray-settings" + suffix))));
  }
  overrideColorScheme(std::nullopt);
  Tokens::useCustomization(nullptr);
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

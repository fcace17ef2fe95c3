/*
 * Checks the menu bar settings from two sides: a model that edits stored preferences, and a pane
 * whose real widgets write to the same kind of store. The tests act through a model call or a
 * button click and then read back the saved text, so its spelling and order are pinned along with
 * the answers given. The fixture gives each test its own folder, preferences and model. The pane
 * test also follows the sampling cadence as the pane is shown and hidden.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/MenuBar/MenuBarSettings.h"

namespace ombrelith::ui {
namespace menu_bar_settings_tests {

using M = MenuBarMetric;
using R = OverviewRow;

// Members are built in declared order: the preferences need the folder's path and the model needs
// the preferences, so reordering them would use an object before it exists.
struct MenuBarSettingsFixture : ::testing::Test {
  std::string stored(std::string_view key) const { return prefs.text(key).value_or(""); }
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  MenuBarSettingsModel model{prefs};
};

TEST_F(MenuBarSettingsFixture, StackedTogglesKeepOrderLimitAndTheLastOne) {
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarStackedMetrics, "memory,cpu"));
  model.toggleStacked(M::gpu, true);
  // The list started as memory,cpu, so a toggle rewrites the whole list in a fixed order rather
  // than appending gpu.
  EXPECT_EQ(stored(PreferenceKey::menuBarStackedMetrics), "cpu,gpu,memory");
  model.toggleStacked(M::battery, true);
  // Battery took the fourth and last place: a metric outside the list is locked, one inside can
  // still be switched off.
  EXPECT_FALSE(model.stackedToggleEnabled(M::network));
  EXPECT_TRUE(model.stackedToggleEnabled(M::gpu));
  model.toggleStacked(M::network, true);  // a fifth is not added
  EXPECT_EQ(stored(PreferenceKey::menuBarStackedMetrics), "cpu,gpu,memory,battery");

  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarStackedMetrics, "network"));
  model.toggleStacked(M::network, false);
  EXPECT_EQ(stored(PreferenceKey::menuBarStackedMetrics), "network");
  // Unknown names and more than four show the first four known.
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarStackedMetrics, "x,battery,gpu,cpu,memory,network"));
  // Reading keeps the stored order, unlike a toggle. The unknown x takes up no place, and network
  // falls out as the fifth known name.
  EXPECT_EQ(model.configuration().stacked, (std::vector<M>{M::battery, M::gpu, M::cpu, M::memory}));
}

TEST_F(MenuBarSettingsFixture, PickersFollowTheBatteryAndTheGraphHasNoTemperature) {
  EXPECT_EQ(MenuBarSettingsModel::figureMetrics(false),
            (std::vector<M>{M::cpu, M::gpu, M::memory, M::network, M::temperature}));
  EXPECT_EQ(MenuBarSettingsModel::figureMetrics(true).back(), M::battery);
  EXPECT_EQ(MenuBarSettingsModel::graphMetrics(), (std::vector<M>{M::cpu, M::gpu, M::memory, M::network, M::battery}));

  model.setMetric(M::temperature);
  model.setMode(MenuBarMode::graph);
  // The graph falls back to cpu only for display; the stored temperature choice survives the
  // change of mode.
  EXPECT_EQ(model.graphSelection(), M::cpu);
  EXPECT_EQ(stored(PreferenceKey::menuBarMetric), "temperature");
  EXPECT_EQ(stored(PreferenceKey::menuBarMode), "graph");
}

TEST_F(MenuBarSettingsFixture, RowsAndSectionsEditTheStoredLayout) {
  auto rows = model.rows(/*hasBattery=*/false);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_TRUE(std::ranges::none_of(rows, [](const auto& row) { return row.first == R::battery; }));

  model.setRowShown(R::disk, false);
  model.setRowShown(R::cpu, false);
  EXPECT_EQ(stored(PreferenceKey::overviewHiddenRows), "cpu,disk");
  model.setRowShown(R::cpu, true);
  EXPECT_EQ(stored(PreferenceKey::overviewHiddenRows), "disk");
  // Hidden rows do not count as a changed layout, whereas a hidden section does, as shown further
  // down.
  EXPECT_FALSE(model.showsReset());

  // Moving next to the hidden battery row swaps with it: the shown order
  // does not change, the stored one does.
  model.moveRow(R::temperature, -1);
  EXPECT_TRUE(model.showsReset());
  // Asking with a battery lists all eight rows, so index 6 is battery's default place and shows
  // the swap.
  EXPECT_EQ(model.rows(true)[6].first, R::temperature);
  model.moveRow(R::uptime, -1);  // past the top: nothing
  EXPECT_EQ(model.rows(true)[0].first, R::uptime);

  model.resetLayout();
  EXPECT_FALSE(model.showsReset());
  EXPECT_EQ(stored(PreferenceKey::overviewHiddenRows), "disk");  // hidden rows stay hidden

  model.setSectionShown(CompactSection::today, false);
  EXPECT_TRUE(model.showsReset());
  EXPECT_FALSE(model.sections().back().second);
  model.setSectionShown(CompactSection::today, true);
  EXPECT_FALSE(model.showsReset());
  model.moveSection(CompactSection::figures, 1);
  EXPECT_EQ(model.sections().front().first, CompactSection::busiest);
}

TEST_F(MenuBarSettingsFixture, PaneIsAVisibleSurfaceAndItsControlsWriteAtOnce) {
  LiveMetrics metrics(nullptr, true);
  MenuBarSettingsPane pane(metrics, prefs, ColorScheme::light);
  // The icon look has no second section: no metric toggles.
  const auto boxCount = [&] { return pane.findChildren<QCheckBox*>().size(); };
  const auto iconBoxes = boxCount();
  pane.show();
  EXPECT_EQ(metrics.cadence(), core::SamplingCadence::visible);
  EXPECT_FALSE(pane.preview().isNull());

  for (auto* button : pane.findChildren<QPushButton*>())
    if (button->text() == "Stacked") button->click();
  EXPECT_EQ(stored(PreferenceKey::menuBarMode), "stacked");
  QCoreApplication::processEvents();
  // Outside a running event loop, processEvents does not deliver deferred deletions. They are sent
  // by hand because a widget still waiting for deletion would be found and counted as a child.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(boxCount(), iconBoxes + 7);  // six metrics and the symbol
  EXPECT_EQ(pane.preview().height(), 44);

  pane.hide();
  EXPECT_EQ(metrics.cadence(), core::SamplingCadence::idle);
}

}  // namespace menu_bar_settings_tests
}  // namespace ombrelith::ui

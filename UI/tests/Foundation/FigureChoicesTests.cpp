/*
 * Checks how stored text becomes typed choices: the main figure for each metric, the sensor for
 * the temperature figure, and the set of hidden overview rows. Names must match exactly. What
 * can't be read becomes automatic for a figure and is skipped in a list of rows, so a damaged
 * preference costs only itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/MetricTabs.h"

namespace ombrelith::ui {
namespace figure_choices_tests {

TEST(StoredFigureChoices, ReadsEachKeyAndFallsBackToAutomatic) {
  testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  StoredFigureChoices stored(prefs);
  EXPECT_EQ(stored.value(), FigureChoices{});

  int changes = 0;
  // The handle is kept in a variable while the writes below are counted.
  auto watching = stored.observe([&] { ++changes; });
  ASSERT_TRUE(prefs.setText("memoryFigure", "pressure"));
  ASSERT_TRUE(prefs.setText("networkFigure", "upload"));
  ASSERT_TRUE(prefs.setText("diskFigure", "percentUsed"));
  ASSERT_TRUE(prefs.setText("batteryFigure", "percentAndTime"));
  ASSERT_TRUE(prefs.setText("temperatureFigure", "hottest"));
  ASSERT_TRUE(prefs.setText("menuBarMode", "graph"));  // not one of the five
  // Six writes but five changes, as menuBarMode isn't among the watched keys. No event loop runs
  // here, so the callback is made during the write itself.
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(stored.value(), (FigureChoices{MemoryFigure::pressure, NetworkFigure::upload, DiskFigure::percentUsed,
                                           BatteryFigure::percentAndTime, TemperatureFigure::hottest}));

  ASSERT_TRUE(prefs.setText("memoryFigure", "Pressure"));  // no case name
  ASSERT_TRUE(prefs.setInteger("networkFigure", 2));       // another kind
  // Both keys held good values before. A bad one gives automatic and not the last good choice.
  EXPECT_EQ(stored.value().memory, MemoryFigure::automatic);
  EXPECT_EQ(stored.value().network, NetworkFigure::automatic);
}

TEST(TemperatureFigure, PicksTheChosenSensor) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const auto sensors = [](std::vector<core::TemperatureReading> readings) {
    core::SensorStats stats;
    stats.temperatures = std::move(readings);
    return std::optional<core::SensorStats>(stats);
  };
  // The cpu reading is NaN, which compares false with everything and could spoil a plain search
  // for the maximum. It is passed over, and 74.0 wins over 61.5.
  const auto mixed = sensors({{"ssd", "", 61.5}, {"cpu", "", nan}, {"gpu", "", 74.0}});
  EXPECT_EQ(celsius(TemperatureFigure::hottest, mixed), 74.0);
  // Infinity is no more a temperature than NaN is, so with no finite reading there is no answer.
  EXPECT_EQ(celsius(TemperatureFigure::hottest, sensors({{"a", "", nan}, {"b", "", INFINITY}})), std::nullopt);
  EXPECT_EQ(celsius(TemperatureFigure::gpu, mixed), 74.0);
  // A sensor chosen by name isn't replaced by another: with only an ssd reading, asking for cpu
  // gives nothing.
  EXPECT_EQ(celsius(TemperatureFigure::cpu, sensors({{"ssd", "", 40.0}})), std::nullopt);
  EXPECT_EQ(celsius(TemperatureFigure::automatic, sensors({{"cpu", "", 55.0}})), 55.0);
  EXPECT_EQ(celsius(TemperatureFigure::hottest, std::nullopt), std::nullopt);
}

TEST(OverviewRows, HiddenRowsTextIsWrittenInRowOrderAndReadStrictly) {
  // Uptime comes first although temperature is named first, so the same set gives the same text.
  EXPECT_EQ(hiddenOverviewRowsText({OverviewRow::temperature, OverviewRow::uptime}), "uptime,temperature");
  EXPECT_EQ(hiddenOverviewRowsText({}), "");
  const auto all = core::allCases<OverviewRow>();
  const std::set<OverviewRow> every(all.begin(), all.end());
  EXPECT_EQ(hiddenOverviewRows(hiddenOverviewRowsText(every)), every);

  struct Case {
    const char* text;
    std::set<OverviewRow> rows;
  };
  // In the first case the empty parts are skipped, "fan" is dropped as unknown, and the repeated
  // gpu counts once. Spaces aren't trimmed and case matters, so " gpu" and "GPU" give nothing.
  // Rows may be listed in any order.
  for (const Case& c : {Case{",gpu,,fan,gpu", {OverviewRow::gpu}}, Case{" gpu", {}}, Case{"GPU", {}}, Case{"", {}},
                        Case{",,,", {}}, Case{"disk,uptime,", {OverviewRow::uptime, OverviewRow::disk}}}) {
    EXPECT_EQ(hiddenOverviewRows(c.text), c.rows) << c.text;
  }
}

TEST(OverviewRows, TitlesFollowTheMetricTabs) {
  EXPECT_EQ(overviewRowTitle(OverviewRow::uptime), "Uptime");
  EXPECT_EQ(overviewRowTitle(OverviewRow::temperature), "Temperature");
  // Compared with MetricTabs and not with fixed text, so renaming a tab must rename its row too.
  EXPECT_EQ(overviewRowTitle(OverviewRow::battery), MetricTabs::title(MetricTab::battery));
  EXPECT_EQ(overviewRowTitle(OverviewRow::cpu), MetricTabs::title(MetricTab::cpu));
}

}  // namespace figure_choices_tests
}  // namespace ombrelith::ui

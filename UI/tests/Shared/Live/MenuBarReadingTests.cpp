/*
 * Checks how a raw metric value becomes a menu bar figure, when a new figure counts as different
 * from the one shown, and how a full reading is put together from a snapshot. A figure carries
 * text to show and bands, which pair a raw number with its unit. The comparison uses the bands to
 * let small drift pass even where the text differs. The tests work on literal values and share no
 * state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Testing/RecordChecks.h"
#include "UI/Shared/Live/MenuBarReading.h"

namespace ombrelith::ui {
namespace menu_bar_reading_tests {

using Band = MenuBarFigure::Band;
using Unit = MenuBarFigure::Band::Unit;

// The text for 120 is held at 100% and for -5 at 0%, while the band keeps 120, so later
// comparisons work on the raw number.
TEST(MenuBarFigure, GaugesClampTheTextButKeepTheRawBand) {
  const auto high = MenuBarFigure::gauge(MenuBarMetric::cpu, 120);
  EXPECT_EQ(high.text, core::Formatters::percent(100, 0));
  EXPECT_EQ(high.band, (std::vector<Band>{{Unit::points, 120}}));
  EXPECT_EQ(MenuBarFigure::gauge(MenuBarMetric::cpu, -5).text, core::Formatters::percent(0, 0));
  // Neither NaN nor infinity can be clamped to a meaningful percentage, so both must give the dash
  // figure.
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(MenuBarFigure::gauge(MenuBarMetric::gpu, bad), MenuBarFigure::dash());
  EXPECT_EQ(MenuBarFigure::gauge(MenuBarMetric::temperature, std::nullopt).text, "\u2013");
  // The unit follows the metric: network makes a rate band here, so it is judged by the rate
  // tolerance and not by percentage points.
  EXPECT_EQ(MenuBarFigure::gauge(MenuBarMetric::network, 2000).band, (std::vector<Band>{{Unit::rate, 2000}}));
}

TEST(MenuBarFigure, NetworkAndBatteryChoices) {
  const auto both = MenuBarFigure::network(NetworkFigure::both, 1000, 2000);
  // Download comes first in both the lines and the bands. Bands are compared with their units
  // only, so their order is what tells the two rates apart.
  EXPECT_EQ(both.lines,
            (std::vector<std::string>{core::Formatters::download(1000, true), core::Formatters::upload(2000, true)}));
  EXPECT_EQ(both.band, (std::vector<Band>{{Unit::rate, 1000}, {Unit::rate, 2000}}));
  EXPECT_TRUE(MenuBarFigure::network(NetworkFigure::upload, 1000, 2000).lines.empty());

  EXPECT_EQ(MenuBarFigure::battery(std::nullopt, BatteryFigure::power), MenuBarFigure::dash());
  core::BatteryStats charging{.percent = 50, .isCharging = true, .source = core::BatteryStats::PowerSource::ac};
  // No remaining time is set here, so there is no number to track: the figure is a word and has no
  // band.
  const auto adapter = MenuBarFigure::battery(charging, BatteryFigure::timeLeft);
  EXPECT_EQ(adapter.text, "Charging");
  EXPECT_TRUE(adapter.band.empty());

  core::BatteryStats draining{.percent = 40, .timeRemaining = std::chrono::seconds(3600)};
  auto both2 = MenuBarFigure::battery(draining, BatteryFigure::percentAndTime);
  EXPECT_EQ(both2.band, (std::vector<Band>{{Unit::points, 40}, {Unit::seconds, 3600}}));
  EXPECT_NE(both2.text.find(" \u00b7 "), std::string::npos);
  // Without an estimate the seconds band goes and only the percentage is left to compare.
  draining.timeRemaining.reset();
  EXPECT_EQ(MenuBarFigure::battery(draining, BatteryFigure::percentAndTime).band.size(), 1u);
}

// The tolerances are not plain ratios. A rise of 30% is close from 20,000 B/s but not from 200,000
// B/s, and 500 s is close at one hour while 3,700 s is not at ten. For watts the allowed gap grows
// with the level: 1.9 W passes at 20 W, but 1 W fails at 5 W.
TEST(MenuBarFigure, BandsCloseWithinEachUnitsTolerance) {
  struct Case {
    Unit unit;
    double shown, next;
    bool close;
  };
  const Case cases[] = {
      {Unit::points, 12, 13, true},
      {Unit::points, 12, 14, false},
      {Unit::degrees, 50, 51.9, true},
      {Unit::rate, 20'000, 26'000, true},
      {Unit::rate, 200'000, 260'000, false},
      {Unit::seconds, 3600, 4100, true},
      {Unit::seconds, 36'000, 39'700, false},
      {Unit::watts, 20, 21.9, true},
      {Unit::watts, 5, 6, false},
      {Unit::points, 12, std::nan(""), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MenuBarFigure::bandsClose({{c.unit, c.shown}}, {{c.unit, c.next}}), c.close)
        << static_cast<int>(c.unit) << " " << c.shown << " -> " << c.next;
  // Two empty lists are not close, so a figure without bands never gets the benefit of a
  // tolerance. A different number of bands or a different unit also fails, even where the numbers
  // agree.
  EXPECT_FALSE(MenuBarFigure::bandsClose({}, {}));
  EXPECT_FALSE(MenuBarFigure::bandsClose({{Unit::points, 1}, {Unit::seconds, 3600}}, {{Unit::points, 1}}));
  EXPECT_FALSE(MenuBarFigure::bandsClose({{Unit::points, 1}}, {{Unit::degrees, 1}}));
}

TEST(MenuBarReading, FigureChangeFollowsTextThenBands) {
  // Fills only the GPU slot, using the metric's enum value as the index; the other metrics stay
  // without a figure.
  auto reading = [](std::optional<MenuBarFigure> figure) {
    MenuBarReading r;
    r.figures[static_cast<std::size_t>(MenuBarMetric::gpu)] = std::move(figure);
    return r;
  };
  const auto none = reading(std::nullopt);
  const auto dash = reading(MenuBarFigure::dash());
  const auto twelve = reading(MenuBarFigure::gauge(MenuBarMetric::gpu, 12));
  const auto thirteen = reading(MenuBarFigure::gauge(MenuBarMetric::gpu, 13));
  EXPECT_FALSE(menuBarFigureChanged(MenuBarMetric::gpu, none, none));
  EXPECT_TRUE(menuBarFigureChanged(MenuBarMetric::gpu, none, dash));
  EXPECT_TRUE(menuBarFigureChanged(MenuBarMetric::gpu, dash, twelve));  // a dash has no band
  // The texts differ, 12% against 13%, but the bands are one point apart, so the figure on show
  // may stay.
  EXPECT_FALSE(menuBarFigureChanged(MenuBarMetric::gpu, twelve, thirteen));
  // A missing figure still reads as an en dash, so the text alone can't tell whether a figure is
  // there.
  EXPECT_EQ(none.text(MenuBarMetric::gpu), "\u2013");
}

// Gigabytes are decimal here: 25,300,000,000 bytes give 25.3, where dividing by 2^30 would give
// about 23.6.
TEST(MenuBarReading, MemoryUsedInTheDesktopsUnits) {
  core::Snapshot s;
  s.system.memory = {.totalBytes = 32'000'000'000, .usedBytes = 25'300'000'000};
  const std::optional<std::vector<MenuBarMetric>> shown = std::vector{MenuBarMetric::memory};
  const auto r = makeMenuBarReading(s, std::nullopt, {shown, {.memory = MemoryFigure::used}, {}});
  EXPECT_EQ(r.text(MenuBarMetric::memory), "25.3 GB");
}

TEST(MenuBarReading, MadeFromTheChosenFiguresAndTheLast14Points) {
  core::Snapshot s;
  // The total of zero matters for the percentage at the end of this test, where used over total
  // would be 0/0.
  s.system.memory = {.totalBytes = 0, .usedBytes = 0, .pressure = core::MemoryPressure::warning};
  // The NaN sits between two real temperatures because it compares false with every number; the
  // hottest must still come out as 70.
  s.system.sensors =
      core::SensorStats{.temperatures = {{"gpu", "GPU", 70}, {"x", "X", std::nan("")}, {"cpu", "CPU", 60}}};
  Sparklines lines;
  // Point i has the value i, so the last 14 of 20 points are the values 6 to 19.
  for (int i = 0; i < 20; ++i) lines[MetricTab::cpu].push_back({i, {}, double(i)});
  const std::optional<std::vector<MenuBarMetric>> shown =
      std::vector{MenuBarMetric::cpu, MenuBarMetric::memory, MenuBarMetric::temperature};
  FigureChoices choices{.memory = MemoryFigure::pressure, .temperature = TemperatureFigure::hottest};
  const auto r = makeMenuBarReading(s, core::StrainReason::memory, {shown, choices, lines});
  EXPECT_EQ(r.text(MenuBarMetric::memory), "Elevated");
  EXPECT_EQ(r.figure(MenuBarMetric::temperature)->band, (std::vector<Band>{{Unit::degrees, 70}}));
  EXPECT_FALSE(r.figure(MenuBarMetric::gpu));
  ASSERT_TRUE(r.graphOf(MenuBarMetric::cpu));
  EXPECT_EQ(*r.graphOf(MenuBarMetric::cpu), (std::vector<double>{6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(r.graphOf(MenuBarMetric::memory), std::vector<double>{});  // no sparkline: an empty graph
  // Temperature is among the shown metrics yet has no graph at all, which differs from memory's
  // graph that exists but is empty.
  EXPECT_FALSE(r.graphOf(MenuBarMetric::temperature));
  EXPECT_EQ(r.strain, core::StrainReason::memory);

  choices.memory = MemoryFigure::percent;
  // An unknown total gives 0 points, not NaN and not a dash.
  const auto percent = makeMenuBarReading(s, std::nullopt, {shown, choices, lines});
  EXPECT_EQ(percent.figure(MenuBarMetric::memory)->band, (std::vector<Band>{{Unit::points, 0}}));
}

TEST(MenuBarReading, EveryFieldOfAFigureCounts) {
  testing::expectEveryFieldCounts(MenuBarFigure::gauge(MenuBarMetric::cpu, 12));
}

}  // namespace menu_bar_reading_tests
}  // namespace ombrelith::ui

/*
 * Checks the path from stored settings and a reading to the picture and spoken label of the tray
 * icon. The layout reserves a width from the configuration alone, the renderer draws the reading
 * inside it, and the tray item redraws when a reading that it shows is published or its settings
 * change. The layout and render tests use hand-made readings, while the last two run a real item
 * over LiveMetrics and preferences in a temporary folder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSystemTrayIcon>
#include <cmath>
#include <limits>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"
#include "UI/Shell/MenuBarItem.h"

namespace ombrelith::ui {
namespace menu_bar_icon_tests {

using Layout = MenuBarLayout::Style;

// Everything but the mode and metric keeps its default, which includes a visible glyph.
MenuBarConfiguration iconLook(MenuBarMode mode, MenuBarMetric metric = MenuBarMetric::cpu) {
  MenuBarConfiguration configuration;
  configuration.mode = mode;
  configuration.metric = metric;
  return configuration;
}

// Only the processor gets a figure and a graph. Other metrics stay empty on purpose, so a label
// that names them has to fall back to the en dash.
MenuBarReading iconReading(double cpu, std::optional<core::StrainReason> strain = std::nullopt) {
  MenuBarReading reading;
  reading.figures[static_cast<std::size_t>(MenuBarMetric::cpu)] = MenuBarFigure::gauge(MenuBarMetric::cpu, cpu);
  reading.graph[static_cast<std::size_t>(MenuBarMetric::cpu)] = std::vector<double>{cpu, cpu};
  reading.strain = strain;
  return reading;
}

TEST(MenuBarLayout, ReservedWidthComesFromTheConfigurationOnly) {
  // The text width depends on the font, so the expected sums below are built on this measured
  // value and not on a fixed number.
  const double cpuFigure = MenuBarLayout::widest(MenuBarMetric::cpu, Layout::figure, {});
  ASSERT_GT(cpuFigure, 0);
  // A whole number of points lets the render test turn the width into an integer without losing
  // part of it.
  EXPECT_EQ(cpuFigure, std::ceil(cpuFigure));

  auto figure = iconLook(MenuBarMode::figure);
  EXPECT_EQ(MenuBarLayout::width(figure), 2 + 15 + 4 + cpuFigure);
  figure.showsGlyph = false;
  // Hiding the glyph also removes the gap of 4 beside it, so 15 + 4 points go and only the leading
  // 2 stay.
  EXPECT_EQ(MenuBarLayout::width(figure), 2 + cpuFigure);

  // The icon look reserves nothing, glyph or not.
  EXPECT_EQ(MenuBarLayout::width(iconLook(MenuBarMode::icon)), 0);

  // A graph of temperature is a graph of the processor, value included.
  auto graph = iconLook(MenuBarMode::graph, MenuBarMetric::temperature);
  EXPECT_EQ(MenuBarLayout::width(graph), 2 + 15 + 4 + 41 + 4 + cpuFigure);
  graph.graphShowsValue = false;
  // Without the value, the gap of 4 before it goes too, leaving nothing after the 41 points of the
  // graph.
  EXPECT_EQ(MenuBarLayout::width(graph), 2 + 15 + 4 + 41);

  // An empty stacked list is one processor column.
  auto stacked = iconLook(MenuBarMode::stacked);
  stacked.stacked.clear();
  stacked.showsGlyph = false;
  EXPECT_EQ(MenuBarLayout::width(stacked), 2 + MenuBarLayout::columnWidth(MenuBarMetric::cpu, {}));
  stacked.stacked = {MenuBarMetric::cpu, MenuBarMetric::memory};
  // The 5 points stand between two columns, so a single column, as above, has none.
  EXPECT_EQ(MenuBarLayout::width(stacked), 2 + MenuBarLayout::columnWidth(MenuBarMetric::cpu, {}) + 5 +
                                               MenuBarLayout::columnWidth(MenuBarMetric::memory, {}));

  // The memory choice changes the width; no live value enters it.
  auto memory = iconLook(MenuBarMode::figure, MenuBarMetric::memory);
  const double percentWidth = MenuBarLayout::width(memory);
  memory.choices.memory = MemoryFigure::used;
  // The same metric needs more room for an amount of memory than for a percentage, so the width
  // must be worked out again when the choice changes.
  EXPECT_GT(MenuBarLayout::width(memory), percentWidth);
}

// Samples are the texts measured to reserve a width, so a figure that can show a longer text needs
// a sample for it or it will be clipped.
TEST(MenuBarLayout, SamplesFollowTheFigureChoices) {
  EXPECT_EQ(MenuBarLayout::samples(MenuBarMetric::network, {}).size(), 4u);
  EXPECT_EQ(MenuBarLayout::samples(MenuBarMetric::battery, {.battery = BatteryFigure::timeLeft}).size(), 6u);
  const auto both = MenuBarLayout::samples(MenuBarMetric::battery, {.battery = BatteryFigure::percentAndTime});
  ASSERT_EQ(both.size(), 6u);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test: the
  // combined samples begin with 100%.
  EXPECT_EQ(both.front().rfind(core::Formatters::percent(100, 0) + " \u00b7 ", 0), 0u);
  EXPECT_EQ(MenuBarLayout::samples(MenuBarMetric::memory, {.memory = MemoryFigure::pressure}).size(), 3u);

  const FigureChoices bothWays{.network = NetworkFigure::both};
  EXPECT_TRUE(MenuBarLayout::showsTwoLines(MenuBarMetric::network, bothWays));
  // Showing both directions gives eight line samples, against four for a single direction.
  EXPECT_EQ(MenuBarLayout::lineSamples(MenuBarMetric::network, bothWays).size(), 8u);
  EXPECT_TRUE(MenuBarLayout::lineSamples(MenuBarMetric::network, {}).empty());
  EXPECT_TRUE(MenuBarLayout::lineSamples(MenuBarMetric::cpu, bothWays).empty());
  // The two-line column is as wide as its widest line, not its label.
  double widestLine = 0;
  for (const auto& line : MenuBarLayout::lineSamples(MenuBarMetric::network, bothWays))
    widestLine = std::max(widestLine, MenuBarLayout::measure(line, Layout::line));
  EXPECT_EQ(MenuBarLayout::columnWidth(MenuBarMetric::network, bothWays), widestLine);
}

TEST(MenuBarLayout, GraphBarsKeepFourteenSlotsNewestRightmost) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Four values in 14 slots leave the first ten empty. An empty slot has no bar, whereas a value
  // of 0 is a bar of height fraction 0, so the two must stay distinct.
  auto bars = MenuBarLayout::graphBars({50, 0, nan, 250}, 14, 100);
  ASSERT_EQ(bars.size(), 14u);
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(bars[i]) << i;
  EXPECT_EQ(bars[10], 0.5);
  EXPECT_EQ(bars[11], 0.0);
  EXPECT_EQ(bars[12], 0.0);  // not finite: a stub
  EXPECT_EQ(bars[13], 1.0);  // above full scale: full

  std::vector<double> many(20);
  for (int i = 0; i < 20; ++i) many[i] = i;
  bars = MenuBarLayout::graphBars(many, 14, 100);
  // Only the last 14 of the values 0 to 19 fit, so the first bar is 6 / 100.
  EXPECT_EQ(bars.front(), 0.06);
  EXPECT_EQ(bars.back(), 0.19);
  EXPECT_TRUE(std::ranges::all_of(MenuBarLayout::graphBars({}, 14, 100), [](auto bar) { return !bar; }));
  // A full scale of 0 must not be divided by; the bar becomes a stub.
  EXPECT_EQ(MenuBarLayout::graphBars({5}, 14, 0).back(), 0.0);

  // The network graph scales against its peak, and at least 100 000 B/s.
  EXPECT_EQ(MenuBarLayout::graphScale(MenuBarMetric::network, {10, 20'000}), 100'000);
  EXPECT_EQ(MenuBarLayout::graphScale(MenuBarMetric::network, {100'000, 400'000, nan}), 400'000);
  EXPECT_EQ(MenuBarLayout::graphScale(MenuBarMetric::network, {}), 100'000);
  // Percentages have a fixed scale: a value of 400 does not stretch it, and its bar is simply
  // full.
  EXPECT_EQ(MenuBarLayout::graphScale(MenuBarMetric::memory, {400}), 100);
}

// The height is rounded in device pixels and then turned back into points. For 0.33 at scale 2,
// 0.33 × 16 × 2 = 10.56 rounds to 11 pixels, which is 5.5 points. Fractions above 1 stop at 16,
// and zero or NaN still gives the minimum of 1.
TEST(MenuBarLayout, BarHeightsRoundToDevicePixels) {
  struct Case {
    double fraction, scale, height;
  };
  const Case cases[] = {
      {0, 1, 1},
      {0, 2, 1},
      {1, 1, 16},
      {2, 2, 16},
      {0.5, 1, 8},
      {0.3, 1, 5} /* 4.8 */,
      {0.3, 2, 5} /* 9.6 px */,
      {0.33, 2, 5.5} /* 10.56 px */,
      {std::nan(""), 2, 1},
      {0.3, 0.5, 5} /* a scale below 1 counts as 1 */,
  };
  for (const auto& c : cases)
    EXPECT_EQ(MenuBarLayout::barHeight(c.fraction, 16, 1, c.scale), c.height) << c.fraction << " @" << c.scale;
}

TEST(MenuBarIconRender, DrawsAtBothScalesInPlainColourOrStrainOrange) {
  const auto figure = iconLook(MenuBarMode::figure);
  const auto plain = MenuBarIcon::render(figure, iconReading(42));
  const int width = static_cast<int>(MenuBarLayout::width(figure));
  EXPECT_EQ(plain.image1x.size(), QSize(width, 22));
  EXPECT_EQ(plain.image2x.size(), QSize(2 * width, 44));
  EXPECT_TRUE(plain.isTemplate);

  // Looks for one nearly opaque pixel of the wanted colour. The alpha limit skips the soft edges
  // of glyphs and letters, whose blended pixels would make the answer unreliable.
  const auto hasColour = [](const QImage& image, auto matches) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (const QColor c = image.pixelColor(x, y); c.alpha() > 200 && matches(c)) return true;
    return false;
  };
  const auto isBlack = [](const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
  // The ranges are wide so that a slightly different shade of orange still matches, while black
  // cannot.
  const auto isOrange = [](const QColor& c) {
    return c.red() > 200 && c.green() > 80 && c.green() < 190 && c.blue() < 80;
  };
  EXPECT_TRUE(hasColour(plain.image2x, isBlack));
  EXPECT_FALSE(hasColour(plain.image2x, isOrange));

  const auto strained = MenuBarIcon::render(figure, iconReading(42, core::StrainReason::cpu));
  // A template image is tinted by its host, which would lose the orange, so a strained picture
  // must not be marked as one.
  EXPECT_FALSE(strained.isTemplate);
  EXPECT_TRUE(hasColour(strained.image2x, isOrange));
  // Strain recolours the whole picture: no black pixel is left beside the orange.
  EXPECT_FALSE(hasColour(strained.image2x, isBlack));

  // A value wider than its samples is clipped: the picture never grows.
  MenuBarReading wide = iconReading(1);
  // Slot 0 is the processor's, and iconReading has filled it; without a figure there this access
  // would be invalid.
  wide.figures[0]->text = "123456789 %";
  EXPECT_EQ(MenuBarIcon::render(figure, wide).image1x.size(), plain.image1x.size());

  // The icon look draws no wide picture.
  EXPECT_TRUE(MenuBarIcon::render(iconLook(MenuBarMode::icon), iconReading(5)).image1x.isNull());
  // The size is given in points and multiplied by the scale: 22 × 2 = 44 pixels.
  EXPECT_EQ(MenuBarIcon::squareImage(iconLook(MenuBarMode::icon), {}, std::nullopt, Qt::black, 22, 2).size(),
            QSize(44, 44));
}

TEST(MenuBarIconSpeech, NamesEachShownMetricAndTheStrain) {
  const auto reading = iconReading(42);
  const std::string cpuText = reading.text(MenuBarMetric::cpu);
  EXPECT_EQ(MenuBarIcon::spokenLabel(iconLook(MenuBarMode::figure), reading), "Ombrelith, CPU " + cpuText);
  // The label names what is drawn: a graph set to temperature shows the processor, so it is spoken
  // as CPU.
  EXPECT_EQ(MenuBarIcon::spokenLabel(iconLook(MenuBarMode::graph, MenuBarMetric::temperature), reading),
            "Ombrelith, CPU " + cpuText);
  auto stacked = iconLook(MenuBarMode::stacked);
  stacked.stacked = {MenuBarMetric::cpu, MenuBarMetric::memory};
  EXPECT_EQ(MenuBarIcon::spokenLabel(stacked, reading), "Ombrelith, CPU " + cpuText + ", Memory \u2013");
  stacked.stacked.clear();
  // An empty stacked list is spoken as the processor, matching the single column that the layout
  // reserves for it.
  EXPECT_EQ(MenuBarIcon::spokenLabel(stacked, reading), "Ombrelith, CPU " + cpuText);

  const auto strained = iconReading(42, core::StrainReason::memory);
  // The strain follows as a sentence of its own, after the metrics.
  EXPECT_EQ(MenuBarIcon::spokenLabel(iconLook(MenuBarMode::figure), strained),
            "Ombrelith, CPU " + cpuText + ". " + core::describe(core::StrainReason::memory));
  EXPECT_EQ(MenuBarIcon::spokenIconLabel(std::nullopt), "Ombrelith");
  EXPECT_EQ(MenuBarIcon::spokenIconLabel(core::StrainReason::disk),
            "Ombrelith. " + core::describe(core::StrainReason::disk));
}

TEST(MenuBarConfiguration, StoredValuesFallBackToTheirDefaults) {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  // An empty store must give exactly the default configuration.
  EXPECT_EQ(MenuBarConfiguration::stored(prefs), MenuBarConfiguration{});
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarMode, "graph"));
  // An unknown name doesn't disturb the other settings; this field alone goes back to the
  // processor.
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarMetric, "sideways"));
  // The unknown name and the second gpu are dropped before the limit of four is applied, so memory
  // still fits and battery is cut.
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarStackedMetrics, "gpu,bogus,gpu,cpu,network,memory,battery"));
  ASSERT_TRUE(prefs.setText(PreferenceKey::networkFigure, "both"));
  ASSERT_TRUE(prefs.setBool(PreferenceKey::menuBarShowsGlyph, false));
  const auto stored = MenuBarConfiguration::stored(prefs);
  EXPECT_EQ(stored.mode, MenuBarMode::graph);
  EXPECT_EQ(stored.metric, MenuBarMetric::cpu);
  EXPECT_EQ(stored.stacked, (std::vector<MenuBarMetric>{MenuBarMetric::gpu, MenuBarMetric::cpu, MenuBarMetric::network,
                                                        MenuBarMetric::memory}));
  EXPECT_EQ(stored.choices.network, NetworkFigure::both);
  EXPECT_FALSE(stored.showsGlyph);
  // This key was never written, so it keeps its default of true.
  EXPECT_TRUE(stored.graphShowsValue);
}

// The tray item over a live model fed by hand.
struct MenuBarItemFixture : ::testing::Test {
  // The time is set by hand because LiveMetrics paces its readings by the snapshot's own time,
  // which lets the tests skip ahead without waiting.
  static core::SharedSnapshot trayTick(double seconds, double cpu) {
    core::Snapshot s;
    s.at = core::dateFromReference(seconds);
    s.system.cpu.totalPercent = cpu;
    s.system.memory = {.totalBytes = 1000, .usedBytes = 500};
    return std::make_shared<const core::Snapshot>(std::move(s));
  }
  // Members are destroyed in reverse order, so the metrics and the preferences are gone before the
  // folder that holds their file.
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  // With no source behind it, the model receives only the snapshots that a test applies.
  LiveMetrics metrics{nullptr, true};
};

TEST_F(MenuBarItemFixture, RedrawsOnlyWhenAReadingIsPublished) {
  // Written before the item exists, so the item starts in this mode and no change has to be
  // delivered.
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarMode, "figure"));
  MenuBarItem item(metrics, prefs);
  EXPECT_EQ(metrics.menuBarTextMetrics(), std::vector<MenuBarMetric>{MenuBarMetric::cpu});
  // Until the host is known to be wide, the picture is a 22-point square whatever the mode.
  EXPECT_EQ(item.image1x().size(), QSize(22, 22));
  EXPECT_EQ(item.image2x().size(), QSize(44, 44));
  EXPECT_EQ(item.tray().toolTip().toStdString(), "Ombrelith, CPU \u2013");
  const int first = item.drawCount();

  // Idle: a wobble within tolerance publishes nothing and draws nothing.
  metrics.apply(trayTick(0, 40));
  const int afterFirst = item.drawCount();
  EXPECT_EQ(afterFirst, first + 1);
  // 20 s is past the 15 s after which an idle reading is worked out again, so it is the tolerance,
  // 41 against 40, that prevents the redraw and not the pace.
  metrics.apply(trayTick(20, 41));
  EXPECT_EQ(item.drawCount(), afterFirst);
  metrics.apply(trayTick(40, 90));
  EXPECT_EQ(item.drawCount(), afterFirst + 1);
  EXPECT_NE(item.spokenLabel().find(metrics.menuBar()->text(MenuBarMetric::cpu)), std::string::npos);

  // A wide host shows the whole row at its reserved width.
  item.setHostShape(MenuBarItem::HostShape::wide);
  EXPECT_EQ(item.image1x().width(), static_cast<int>(MenuBarLayout::width(item.configuration())));
  EXPECT_EQ(item.image1x().height(), 22);
}

TEST_F(MenuBarItemFixture, IconLookIgnoresReadingsAndFollowsStoredChanges) {
  MenuBarItem item(metrics, prefs);
  const int first = item.drawCount();
  metrics.apply(trayTick(0, 40));
  metrics.apply(trayTick(20, 90));
  // The jump from 40 to 90 would redraw a figure, but the icon look shows no value and so must not
  // spend a draw on it.
  EXPECT_EQ(item.drawCount(), first);
  EXPECT_EQ(item.spokenLabel(), "Ombrelith");

  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarMode, "stacked"));
  // Runs pending events so that a change delivered through the event loop has arrived before the
  // checks.
  QCoreApplication::processEvents();
  EXPECT_EQ(item.configuration().mode, MenuBarMode::stacked);
  // One stored change costs one draw, although it alters both the look and the list of metrics
  // asked of the model.
  EXPECT_EQ(item.drawCount(), first + 1);
  EXPECT_EQ(metrics.menuBarTextMetrics(), (std::vector<MenuBarMetric>{MenuBarMetric::cpu, MenuBarMetric::memory}));
  // A write of the same value changes nothing.
  ASSERT_TRUE(prefs.setText(PreferenceKey::menuBarMode, "stacked"));
  QCoreApplication::processEvents();
  EXPECT_EQ(item.drawCount(), first + 1);
}

}  // namespace menu_bar_icon_tests
}  // namespace ombrelith::ui

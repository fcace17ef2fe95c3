/*
 * Checks the values behind the compact menu bar view: how a layout is read from and written to
 * JSON text, how rows and sections move within it, and which row and app texts result from a
 * snapshot. Layout moves return a changed copy, so one constant layout can serve as the start of
 * many cases. The row tests then feed such a layout, a hidden set, the figure choices and a
 * battery flag into one call and look at the order that comes out. Expected texts are partly built
 * with the shared formatters, so those checks cover the choice of value, not its formatting.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"

namespace ombrelith::ui {
namespace menu_bar_tabs_tests {

using R = OverviewRow;
using S = CompactSection;

TEST(CompactLayout, StoredTextIsCompletedAndRoundTrips) {
  EXPECT_EQ(CompactLayout::fromText(""), CompactLayout{});
  // Hostile stored text reads as the default, never throws.
  for (const char* bad : {"{not json", "[]", "5", R"({"rows":5,"sections":[1,null],"hiddenSections":"x"})"})
    EXPECT_EQ(CompactLayout::fromText(bad), CompactLayout{}) << bad;
  EXPECT_EQ(CompactLayout::fromText(CompactLayout{}.text()), CompactLayout{});
  EXPECT_EQ(CompactLayout{}.text(),
            R"({"hiddenSections":[],"rows":["uptime","cpu","gpu","memory","disk","network","battery","temperature"],)"
            R"("sections":["figures","busiest","today"]})");

  // Repeats dropped, unknown names skipped, missing entries put back after
  // the nearest earlier one present (first when none is).
  const auto layout = CompactLayout::fromText(
      R"({"rows":["network","cpu","network","bogus","temperature"],"sections":["today","today"],)"
      R"("hiddenSections":["busiest","nope"]})");
  // Once the repeat and the unknown name are gone, network, cpu, temperature remain. Uptime has no
  // earlier row and goes first; gpu, memory and disk follow cpu one after another; battery goes
  // behind network, its nearest earlier row in the default order.
  EXPECT_EQ(layout.rows,
            (std::vector<R>{R::uptime, R::network, R::battery, R::cpu, R::gpu, R::memory, R::disk, R::temperature}));
  EXPECT_EQ(layout.sections, (std::vector<S>{S::figures, S::busiest, S::today}));
  EXPECT_EQ(layout.hiddenSections, std::set<S>{S::busiest});
  // Hiding leaves a section in the ordered list, so it keeps its place for when it is shown again.
  EXPECT_EQ(layout.visibleSections(), (std::vector<S>{S::figures, S::today}));
  EXPECT_EQ(CompactLayout::fromText(layout.text()), layout);
}

TEST(CompactLayout, MovesStayInsideTheLists) {
  const CompactLayout start;
  // A step past either end gives back an equal layout rather than wrapping round.
  EXPECT_EQ(start.moving(S::figures, -1), start);
  EXPECT_EQ(start.moving(S::today, 1), start);
  EXPECT_EQ(start.moving(S::busiest, -1).sections, (std::vector<S>{S::busiest, S::figures, S::today}));
  EXPECT_EQ(start.moving(R::gpu, 1).rows.at(3), R::gpu);
  EXPECT_EQ(start.movingToTop(R::network).rows.front(), R::network);

  // Dropping among the displayed rows: battery and disk hidden.
  const std::vector<R> shown{R::uptime, R::cpu, R::gpu, R::memory, R::network, R::temperature};
  // With a list of displayed rows, the number is a target position in that list, not a step.
  // Position 1 is held by cpu, so temperature lands directly before cpu in the full order.
  EXPECT_EQ(start.moving(R::temperature, 1, shown).rows,
            (std::vector<R>{R::uptime, R::temperature, R::cpu, R::gpu, R::memory, R::disk, R::network, R::battery}));
  // Past the end: right after the last displayed row, ahead of hidden ones
  // that followed it.
  EXPECT_EQ(start.moving(R::cpu, 99, {R::cpu, R::gpu, R::memory}).rows,
            (std::vector<R>{R::uptime, R::gpu, R::memory, R::cpu, R::disk, R::network, R::battery, R::temperature}));
  // The moved row is itself the only one displayed, so no neighbour is left to place it by and it
  // goes to the end.
  EXPECT_EQ(start.moving(R::cpu, 0, {R::cpu}).rows.back(), R::cpu);
  // A layout missing the displayed rows: after the last shown one present,
  // else at the end.
  CompactLayout partial;
  partial.rows = {R::uptime, R::gpu};
  // Position 0 points at memory, which this layout lacks. Gpu is the last displayed row it does
  // have, so cpu follows gpu.
  EXPECT_EQ(partial.moving(R::cpu, 0, {R::memory, R::gpu}).rows, (std::vector<R>{R::uptime, R::gpu, R::cpu}));
  EXPECT_EQ(partial.moving(R::cpu, 5, {R::memory}).rows, (std::vector<R>{R::uptime, R::gpu, R::cpu}));
}

// Unknown names are merely skipped, but a missing list, a null list or a number among the names
// discards the whole text, including its valid parts.
TEST(CompactLayout, AStoredObjectMissingAListOrHoldingANonTextIsTheDefault) {
  for (const char* stored : {R"({"rows":["cpu"],"sections":["today"]})", R"({"hiddenSections":[],"rows":["cpu"]})",
                             R"({"hiddenSections":[],"rows":["cpu",3],"sections":[]})",
                             R"({"hiddenSections":null,"rows":[],"sections":[]})"})
    EXPECT_EQ(CompactLayout::fromText(stored), CompactLayout{}) << stored;
  // Hidden in any order, stored sorted; equal layouts store equal texts.
  CompactLayout a, b;
  a.hiddenSections = {S::figures, S::busiest};
  b.hiddenSections = {S::busiest};
  b.hiddenSections.insert(S::figures);
  EXPECT_EQ(a.text(), b.text());
  // The names are written alphabetically, which differs from the default section order, where
  // figures comes before busiest.
  EXPECT_NE(a.text().find(R"("hiddenSections":["busiest","figures"])"), std::string::npos);
}

TEST(OverviewRows, HiddenTextReadsLeniencyAndWritesInOrder) {
  EXPECT_EQ(hiddenOverviewRows("network,,bogus,uptime,network"), (std::set<R>{R::uptime, R::network}));
  EXPECT_TRUE(hiddenOverviewRows("").empty());
  // The text follows the order of the rows, not the order in which the caller names them.
  EXPECT_EQ(hiddenOverviewRowsText({R::temperature, R::cpu}), "cpu,temperature");
  EXPECT_EQ(OverviewRows::tab(R::disk), CompactTab::disk);
  EXPECT_FALSE(OverviewRows::tab(R::uptime));
  EXPECT_EQ(CompactTabs::sidebarItem(CompactTab::projects), SidebarItem::projects);
  EXPECT_EQ(CompactTabs::symbol(CompactTab::overview, false), "square.grid.2x2");
}

TEST(MenuBarTabsValues, RowsFollowLayoutHiddenSetBatteryAndSensors) {
  core::Snapshot snapshot;
  snapshot.system.cpu.totalPercent = 30;
  snapshot.system.uptime = std::chrono::hours(5);
  CompactLayout layout;
  layout = layout.movingToTop(R::network);
  const FigureChoices choices;

  // Three rows drop out for different reasons: gpu is in the hidden set, battery is ruled out by
  // the flag, and temperature has no reading in the snapshot.
  const auto rows = MenuBarTabs::rowValues(snapshot, layout, {R::gpu}, choices, /*hasBattery=*/false);
  std::vector<R> order;
  for (const auto& [row, text] : rows) order.push_back(row);
  // No battery, no sensor reading, gpu hidden.
  EXPECT_EQ(order, (std::vector<R>{R::network, R::uptime, R::cpu, R::memory, R::disk}));
  EXPECT_EQ(rows[1].second, core::Formatters::duration(std::chrono::hours(5)));
  EXPECT_EQ(rows[2].second, MetricFigures::compactHeadline(MetricTab::cpu, snapshot, choices));

  snapshot.system.sensors = core::SensorStats{};
  snapshot.system.sensors->temperatures = {{"gpu", "GPU", 61}};
  // The only reading is for the GPU, and the default temperature choice finds nothing in it. The
  // temperature row therefore stays away and battery is last; choosing the gpu figure below brings
  // it back.
  EXPECT_EQ(MenuBarTabs::rowValues(snapshot, layout, {}, choices, true).back().first, R::battery);
  const auto hottest = MenuBarTabs::rowValues(snapshot, layout, {}, {.temperature = TemperatureFigure::gpu}, true);
  EXPECT_EQ(hottest.back().first, R::temperature);
}

TEST(MenuBarTabsValues, SharesOnlyForEnergyImpact) {
  core::Snapshot snapshot;
  snapshot.apps = {
      {.app = {.id = "a"}, .energyImpact = 30}, {.app = {.id = "b"}}, {.app = {.id = "c"}, .energyImpact = 10}};
  // The app without a reading adds nothing: 30 + 10 = 40.
  EXPECT_EQ(MenuBarTabs::shareTotal(snapshot, core::Metric::energyImpact), 40);
  EXPECT_FALSE(MenuBarTabs::shareTotal(snapshot, core::Metric::cpu));
  EXPECT_EQ(MenuBarTabs::appMetric(MetricTab::battery), core::Metric::energyImpact);
  EXPECT_EQ(MenuBarTabs::appMetric(MetricTab::disk), core::Metric::diskWrite);

  const auto percent = [](double v) { return core::Formatters::percent(v, 0); };
  // Given a total, the text is a share of it: 30 of 40 is 75 percent. A total of zero gives 0
  // percent instead of a division by zero, and a missing or NaN value gives a dash.
  EXPECT_EQ(MenuBarTabs::appValueText(30, core::Metric::energyImpact, 40), percent(75));
  EXPECT_EQ(MenuBarTabs::appValueText(30, core::Metric::energyImpact, 0), percent(0));
  EXPECT_EQ(MenuBarTabs::appValueText(std::nullopt, core::Metric::energyImpact, 40), "\u2013");
  EXPECT_EQ(MenuBarTabs::appValueText(std::nan(""), core::Metric::energyImpact, 40), "\u2013");
  EXPECT_EQ(MenuBarTabs::appValueText(12, core::Metric::cpu, std::nullopt),
            core::Formatters::metric(12, core::Metric::cpu));
}

}  // namespace menu_bar_tabs_tests
}  // namespace ombrelith::ui

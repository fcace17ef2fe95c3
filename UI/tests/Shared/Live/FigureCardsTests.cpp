/*
 * Checks the figures, column layouts and headline card of the live metric tabs. ScriptedDailyStore
 * answers the queries for today's totals and records what was asked; the resulting figures are
 * then handed to liveFigures, which places them among those of a snapshot. The headline test feeds
 * LiveMetrics by hand, so the card can be read before and after its first snapshot.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Formatters.h"
#include "Testing/EmptyDailyHistory.h"
#include "UI/Shared/Live/FigureCards.h"

namespace ombrelith::ui {
namespace figure_cards_tests {

// Answers today's totals from a list, or fails for the metrics it is told to.
class ScriptedDailyStore final : public ombrelith::testing::EmptyDailyHistory {
 public:
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>& metrics, core::Date from,
                                                core::Date) override {
    // Recorded before the failure check, so a failed query still shows up in asked.
    asked.push_back(metrics.front());
    askedFrom = from;
    if (metrics.front() == failing) return std::unexpected(core::StoreError{});
    return 2'500'000;
  }

  // Left empty, it equals no metric and every query succeeds.
  std::optional<core::Metric> failing;
  std::vector<core::Metric> asked;
  core::Date askedFrom;
};

std::vector<std::string> cardLabels(const std::vector<Figure>& figures) {
  std::vector<std::string> labels;
  for (const auto& figure : figures) labels.push_back(figure.label);
  return labels;
}

// At 15:30 the query must start from that day's midnight. Only the write total fails, so it
// becomes a dash while the read total keeps its value, and both stay in place between "Capacity"
// and "Free".
TEST(FigureCards, TodayTotalsFollowTheThirdFigureAndAFailedQueryIsUnknown) {
  ScriptedDailyStore store;
  store.failing = core::Metric::diskWrite;
  const core::LocalCalendar utc("UTC");
  const auto now = utc.date(2026, 3, 4, 15, 30);
  const auto today = FigureCards::todayFigures(MetricTab::disk, &store, now, utc);
  EXPECT_EQ(store.askedFrom, utc.date(2026, 3, 4));
  ASSERT_EQ(today.size(), 2u);
  EXPECT_EQ(today[0].value, core::Formatters::bytes(2'500'000.0));
  EXPECT_EQ(today[1].value, "\u2013");

  core::Snapshot s;
  s.system.disk.volumes = {{"1", "Boot", 100, 50}};
  EXPECT_EQ(cardLabels(FigureCards::liveFigures(MetricTab::disk, &s, today)),
            (std::vector<std::string>{"Reading", "Writing", "Capacity", "Recorded reads today", "Recorded writes today",
                                      "Free"}));
  EXPECT_TRUE(FigureCards::liveFigures(MetricTab::disk, nullptr, today).empty());

  // Cleared so that an empty list proves the processor tab asks the store nothing.
  store.asked.clear();
  EXPECT_TRUE(FigureCards::todayFigures(MetricTab::cpu, &store, now, utc).empty());
  EXPECT_TRUE(store.asked.empty());
  EXPECT_TRUE(FigureCards::todayFigures(MetricTab::network, nullptr, now, utc).empty());

  const auto network =
      FigureCards::liveFigures(MetricTab::network, &s, FigureCards::todayFigures(MetricTab::network, &store, now, utc));
  // With three columns, today's two totals come after the third figure and so fill the second row
  // alone.
  const auto grid = FigureCards::rows(network, 3);
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(cardLabels(grid[1]), (std::vector<std::string>{"Received today", "Sent today"}));
}

TEST(FigureCards, ColumnsAndAccessoryLayoutsByWidth) {
  // A width of zero gives three columns, not the two of a narrow width.
  EXPECT_EQ(FigureCards::gridColumns(0), 3);
  EXPECT_EQ(FigureCards::gridColumns(499), 2);
  EXPECT_EQ(FigureCards::gridColumns(500), 3);
  using L = FigureCards::AccessoriesLayout;
  // Each pair of neighbouring widths pins a boundary: 622 is the least width for wideBeside, 442
  // the least for narrowBeside.
  EXPECT_EQ(FigureCards::accessoriesLayout(622, 12, 1), L::wideBeside);
  EXPECT_EQ(FigureCards::accessoriesLayout(621, 12, 1), L::beside);
  EXPECT_EQ(FigureCards::accessoriesLayout(532, 12, 1), L::beside);
  EXPECT_EQ(FigureCards::accessoriesLayout(442, 12, 1), L::narrowBeside);
  EXPECT_EQ(FigureCards::accessoriesLayout(441, 12, 1), L::stacked);
  // Labels measured wider than the least widths move every step up.
  EXPECT_EQ(FigureCards::accessoriesLayout(791, 12, 1, 500, 380), L::beside);
  EXPECT_EQ(FigureCards::accessoriesLayout(792, 12, 1, 500, 380), L::wideBeside);
  // The step from beside to wideBeside is now 792 - 672 = 120, the difference between the two
  // label widths, 500 and 380. The least width for narrowBeside rises from 442 to 582.
  EXPECT_EQ(FigureCards::accessoriesLayout(672, 12, 1, 500, 380), L::beside);
  EXPECT_EQ(FigureCards::accessoriesLayout(671, 12, 1, 500, 380), L::narrowBeside);
  EXPECT_EQ(FigureCards::accessoriesLayout(582, 12, 1, 500, 380), L::narrowBeside);
  EXPECT_EQ(FigureCards::accessoriesLayout(581, 12, 1, 500, 380), L::stacked);
}

TEST(FigureCards, HeadlineBeforeAndAfterTheFirstSnapshot) {
  LiveMetrics metrics(nullptr, false);
  auto card = FigureCards::headline(MetricTab::cpu, metrics, {}, true);
  EXPECT_EQ(card.figure, "\u2013");
  EXPECT_EQ(card.caption, "Sampling…");
  EXPECT_FALSE(card.status);
  EXPECT_EQ(card.sparklineHeight, 40);

  core::Snapshot s;
  s.at = core::dateFromReference(10);
  s.system.cpu = {.totalPercent = 90, .perCorePercent = {90, 90}};
  // Hands over a copy, so the battery added to s further down never reaches metrics; the symbol
  // checks pass s directly instead.
  metrics.apply(std::make_shared<const core::Snapshot>(s));
  card = FigureCards::headline(MetricTab::cpu, metrics, {}, false);
  EXPECT_EQ(card.caption, "2 cores");
  EXPECT_EQ(card.status, core::MetricStatus::critical);
  // One snapshot gives one point, drawn on a fixed scale from 0 to 100.
  EXPECT_EQ(card.sparkline, std::vector<double>{90});
  EXPECT_EQ(card.domain, (std::pair{0.0, 100.0}));

  // Without a battery: "Energy", a bolt and a power line scaled to its values.
  card = FigureCards::headline(MetricTab::battery, metrics, {}, false);
  EXPECT_EQ(card.title, "Energy");
  EXPECT_EQ(card.symbol, "bolt");
  EXPECT_EQ(card.unit, SparklineUnit::power);
  EXPECT_FALSE(card.domain);

  s.system.battery = core::BatteryStats{.percent = 62.4};
  EXPECT_EQ(FigureCards::headlineSymbol(MetricTab::battery, true, &s), "battery.50percent");
  // Charging overrides the level: the same 62.4% now takes the full battery with a bolt.
  s.system.battery->isCharging = true;
  EXPECT_EQ(FigureCards::headlineSymbol(MetricTab::battery, true, &s), "battery.100percent.bolt");
}

}  // namespace figure_cards_tests
}  // namespace ombrelith::ui

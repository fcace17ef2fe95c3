/*
 * Checks the fixed facts about each metric tab, such as its name, title and symbol, and then the
 * status that a snapshot gives it. The status cases sit on both sides of the thresholds, so a
 * changed comparison shows up at once.
 */
#include <gtest/gtest.h>

#include "UI/Foundation/MetricTabs.h"

namespace ombrelith::ui {
namespace metric_tabs_tests {

TEST(MetricTabs, NamesTitlesAndSymbols) {
  EXPECT_EQ(MetricTabs::fromName("memory"), MetricTab::memory);
  // Lookup is case-sensitive, and an unknown name gives nullopt, not a default tab.
  EXPECT_EQ(MetricTabs::fromName("Memory"), std::nullopt);
  EXPECT_EQ(MetricTabs::title(MetricTab::battery, false), "Energy");
  EXPECT_EQ(MetricTabs::symbol(MetricTab::battery, false), "bolt");
  // Leaving out the second argument gives the same title as passing true.
  EXPECT_EQ(MetricTabs::title(MetricTab::battery), "Battery");
  EXPECT_EQ(MetricTabs::title(MetricTab::battery, true), "Battery");
  EXPECT_EQ(MetricTabs::metric(MetricTab::disk), core::Metric::diskWrite);
  EXPECT_FALSE(MetricTabs::hasPercentScale(MetricTab::network));
}

TEST(MetricTabs, StatusAtTheEdges) {
  using S = core::MetricStatus;
  auto volume = [](std::uint64_t total, std::uint64_t free) {
    core::Snapshot s;
    s.system.disk.volumes = {{"boot", "Boot", total, free}};
    return s;
  };
  auto cpu = [](double percent) {
    core::Snapshot s;
    s.system.cpu.totalPercent = percent;
    return s;
  };
  auto battery = [](double percent, core::BatteryStats::PowerSource source) {
    core::Snapshot s;
    s.system.battery = core::BatteryStats{.percent = percent, .source = source};
    return s;
  };
  struct Case {
    MetricTab tab;
    core::Snapshot snapshot;
    std::optional<S> status;
  };
  // For disks the free share decides: 50 of 1000 is 5 percent and elevated, 49 is 4.9 percent and
  // critical. A volume of size 0 is critical, but no volume at all has no status. The network case
  // carries a CPU load of 99 to show that another metric's reading does not leak in.
  const Case cases[] = {
      {MetricTab::cpu, cpu(85), S::critical},
      {MetricTab::cpu, cpu(49.9), S::normal},
      {MetricTab::cpu, cpu(50), S::elevated},
      {MetricTab::disk, volume(1000, 50), S::elevated},
      {MetricTab::disk, volume(1000, 49), S::critical},
      {MetricTab::disk, volume(0, 0), S::critical},
      {MetricTab::disk, core::Snapshot{}, std::nullopt},
      {MetricTab::battery, battery(20, core::BatteryStats::PowerSource::battery), S::elevated},
      {MetricTab::battery, battery(20, core::BatteryStats::PowerSource::ac), S::normal},
      {MetricTab::gpu, core::Snapshot{}, std::nullopt},
      {MetricTab::network, cpu(99), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(MetricTabs::status(c.tab, c.snapshot), c.status) << MetricTabs::name(c.tab);
}

}  // namespace metric_tabs_tests
}  // namespace ombrelith::ui

/*
 * Checks how the readings in a core::Snapshot become the text of the metric pages: a list of
 * figures, a headline with its number, a caption and a one-line compact headline. The tab picks
 * the subject, and a FigureChoices value picks which quantity leads. Many expected values are
 * built with the core formatters, so they pin which quantity is shown and how parts are joined,
 * not the number format itself. Figures are also read by position, so adding or reordering one
 * shifts the indexes used here.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Formatters.h"
#include "UI/Foundation/MetricFigures.h"

namespace ombrelith::ui {
namespace metric_figures_tests {

namespace fmt = core::Formatters;

// Reduces figures to their labels, so a test can pin which rows appear and in what order without
// repeating each value.
std::vector<std::string> figureLabels(const std::vector<Figure>& figures) {
  std::vector<std::string> labels;
  for (const auto& figure : figures) labels.push_back(figure.label);
  return labels;
}

TEST(MetricFigures, GPUWithoutAReadingAndTheMostUsedApp) {
  // With no GPU reading the list shrinks to a single row, and the headline is a dash whose number
  // is still 0. The text, not the number, tells a missing reading from an idle GPU.
  core::Snapshot none;
  EXPECT_EQ(MetricFigures::figures(MetricTab::gpu, none), (std::vector<Figure>{{"GPU", "Unavailable", {}}}));
  EXPECT_EQ(MetricFigures::headline(MetricTab::gpu, none, {}), (Headline{"\u2013", 0}));
  EXPECT_EQ(MetricFigures::caption(MetricTab::gpu, none, {}), "No GPU statistics");

  core::Snapshot s;
  s.system.gpu = core::GPUStats{"Radeon", 40, {}};
  // An app at 0.49 percent, which would print as 0 without decimals, earns no row for the most
  // used app, so only the memory row is left.
  s.apps = {{.app = {.id = "a", .name = "Low"}, .gpuPercent = 0.49}};
  EXPECT_EQ(figureLabels(MetricFigures::gpuFigures(s)), std::vector<std::string>{"Memory in use"});
  s.apps.push_back({.app = {.id = "b", .name = "Safari"}, .gpuPercent = 12});
  // Mail ties with Safari at 12 percent. The app that comes first in the snapshot wins, so the row
  // below names Safari.
  s.apps.push_back({.app = {.id = "c", .name = "Mail"}, .gpuPercent = 12});
  s.system.sensors = core::SensorStats{.temperatures = {{"gpu", "GPU die", 60}}};
  const auto list = MetricFigures::gpuFigures(s);
  ASSERT_EQ(list.size(), 3u);
  // The GPU reading exists but its last field was left empty, so the memory row stays and shows a
  // dash instead of dropping out.
  EXPECT_EQ(list[0].value, "\u2013");
  EXPECT_EQ(list[1].value, "Safari " + fmt::percent(12, 0));
  EXPECT_EQ(list[2].label, "GPU die temperature");
  EXPECT_EQ(MetricFigures::caption(MetricTab::gpu, s, {}), "Radeon");
}

TEST(MetricFigures, CPUClustersAndAnIdleNeverBelowZero) {
  // A total of 104 would leave 100 - 104 = -4 for idle, which is held at 0. The core counts in the
  // labels come from the lengths of the core lists: four entries give "(4)" although that
  // cluster's second field is 1.
  core::CPUStats cpu{.totalPercent = 104, .clusters = {{"Efficiency", 1, {0, 1, 2, 3}, 10}, {"Gamma", 2, {4, 5}, 20}}};
  const auto list = MetricFigures::cpuFigures(cpu);
  EXPECT_EQ(figureLabels(list), (std::vector<std::string>{"User", "System", "Idle", "Efficiency cores (4)",
                                                          "Gamma cores (2)", "Load average"}));
  EXPECT_EQ(list[2].value, fmt::percent(0, 0));
  EXPECT_TRUE(list[3].help);
  // A cluster name without a known explanation still gets its row, only without help text.
  EXPECT_FALSE(list[4].help);
}

TEST(MetricFigures, DiskListsTheStartupVolumeAndTwoMore) {
  core::DiskStats disk;
  // Without volumes only the two transfer rows remain.
  EXPECT_EQ(MetricFigures::diskFigures(disk).size(), 2u);
  // The first volume supplies Capacity and Free, the next two get a row each under their own
  // names, and the fourth is dropped. Boot has a capacity of 0 to exercise the share calculation
  // without a usable divisor.
  disk.volumes = {{"1", "Boot", 0, 0}, {"2", "Data", 10, 5}, {"3", "Backup", 10, 5}, {"4", "Extra", 10, 5}};
  const auto list = MetricFigures::diskFigures(disk);
  EXPECT_EQ(figureLabels(list), (std::vector<std::string>{"Reading", "Writing", "Capacity", "Free", "Data", "Backup"}));
  EXPECT_EQ(list[3].value, fmt::percent(0, 0));
  core::Snapshot s;
  s.system.disk = disk;
  // A capacity of 0 counts as 0 percent free, hence 100 percent used, so the two views of the same
  // volume agree.
  EXPECT_EQ(MetricFigures::headline(MetricTab::disk, s, {.disk = DiskFigure::percentUsed}).value, 100);
  EXPECT_EQ(MetricFigures::caption(MetricTab::disk, core::Snapshot{}, {}), "free on startup disk");
  EXPECT_EQ(MetricFigures::compactHeadline(MetricTab::disk, core::Snapshot{}, {.disk = DiskFigure::percentUsed}),
            "\u2013");
}

TEST(MetricFigures, SensorsBatteryAndNetworkTexts) {
  // All fans share one figure, its label plural for two fans. Speeds are rounded to whole turns,
  // 1234.6 to 1235, and a fan at 0 reads "Off". The single fan at 0.4 below is "Off" as well.
  const auto fans = MetricFigures::sensorFigures(core::SensorStats{.fans = {{.rpm = 1234.6}, {.rpm = 0}}});
  ASSERT_EQ(fans.size(), 1u);
  EXPECT_EQ(fans[0].label, "Fans");
  EXPECT_EQ(fans[0].value, fmt::number(1235, 0) + " rpm \u00b7 Off");
  EXPECT_EQ(MetricFigures::sensorFigures(core::SensorStats{.fans = {{.rpm = 0.4}}})[0], (Figure{"Fan", "Off", {}}));

  core::BatteryStats adapter{.source = core::BatteryStats::PowerSource::ac, .systemLoadWatts = 30};
  // A draw of 5 W beside a system load of 30 W shows which one the fifth figure uses: the load.
  // The readings are in watts and fmt::power takes milliwatts, so 30 becomes 30'000.
  adapter.powerDrawWatts = 5;
  auto list = MetricFigures::batteryFigures(adapter, 0);
  EXPECT_EQ(list[0], (Figure{"Source", "Power adapter", {}}));
  EXPECT_EQ(list[4].value, fmt::power(30'000));
  adapter.adapterWatts = 96;
  list = MetricFigures::batteryFigures(adapter, 0);
  EXPECT_EQ(list[0].value, "Power adapter \u00b7 " + fmt::power(96'000));
  EXPECT_TRUE(list[0].help);
  // The apps' power is a figure only where an energy counter gives one.
  EXPECT_EQ(list[5].value, fmt::power(0));
  // Zero and no value differ: 0 prints as a power, while nullopt keeps the sixth row in its place
  // and marks it unavailable.
  EXPECT_EQ(MetricFigures::batteryFigures(adapter, std::nullopt)[5],
            (Figure{"Apps' power", "Unavailable", "Power all apps draw together."}));

  // No battery and no app with an energy figure: nothing measures power, and
  // the page says so as the GPU page does, not "0 W used by apps".
  core::Snapshot mains;
  EXPECT_EQ(MetricFigures::figures(MetricTab::battery, mains)[0], (Figure{"Power", "Unavailable", {}}));
  EXPECT_EQ(MetricFigures::figures(MetricTab::battery, mains)[1].label, core::title(core::Metric::energyImpact));
  EXPECT_EQ(MetricFigures::headline(MetricTab::battery, mains, {}), (Headline{"\u2013", 0}));
  EXPECT_EQ(MetricFigures::caption(MetricTab::battery, mains, {}), "No energy statistics");
  EXPECT_EQ(MetricFigures::compactHeadline(MetricTab::battery, mains, {}), "\u2013");
  // With apps' energy figures the headline is their sum.
  mains.apps = {{.app = {.id = "a", .name = "Editor"}, .energyMW = 1500}};
  // One app with an energy figure removes the "Power" row, so the energy row moves up from index 1
  // to index 0.
  EXPECT_EQ(MetricFigures::figures(MetricTab::battery, mains)[0].label, core::title(core::Metric::energyImpact));
  EXPECT_EQ(MetricFigures::headline(MetricTab::battery, mains, {}), (Headline{fmt::power(1500), 1500}));
  // The choice of time left has no effect here: without a battery the caption still describes the
  // apps' sum.
  EXPECT_EQ(MetricFigures::caption(MetricTab::battery, mains, {.battery = BatteryFigure::timeLeft}), "used by apps");

  core::Snapshot draining;
  draining.system.battery = core::BatteryStats{.percent = 55, .timeRemaining = std::chrono::minutes(200)};
  const auto time = fmt::duration(std::chrono::minutes(200));
  EXPECT_EQ(MetricFigures::caption(MetricTab::battery, draining, {}), time + " remaining");
  EXPECT_EQ(MetricFigures::compactHeadline(MetricTab::battery, draining, {}), fmt::percent(55, 0) + " " + time);

  core::Snapshot net;
  net.system.network = {.inBPS = 12'000, .outBPS = 3'000};
  EXPECT_EQ(MetricFigures::figures(MetricTab::network, net)[2].value, "None");
  EXPECT_EQ(MetricFigures::compactHeadline(MetricTab::network, net, {}),
            fmt::rate(12'000) + " \u2193 \u00b7 " + fmt::rate(3'000) + " \u2191");
  // With upload as the headline the caption carries the download rate, so both directions stay
  // visible.
  EXPECT_EQ(MetricFigures::caption(MetricTab::network, net, {.network = NetworkFigure::upload}),
            "upload \u00b7 " + fmt::rate(12'000) + " down");
}

// The parts of used memory in Linux's words: the kernel's share, and where
// the compressed memory lives.
TEST(MetricFigures, MemoryPartsNameTheKernelAndTheCompressor) {
  // The parts add up to the used bytes: 2.0 + 0.9 + 0.1 = 3.0 billion. The wired bytes are the
  // ones shown under "Kernel".
  const core::MemoryStats memory{.totalBytes = 8'000'000'000,
                                 .usedBytes = 3'000'000'000,
                                 .appBytes = 2'000'000'000,
                                 .wiredBytes = 900'000'000,
                                 .compressedBytes = 100'000'000};
  using MetricFigures::CompressedMemory;
  const auto zswap = MetricFigures::memoryFigures(memory, CompressedMemory::zswap);
  EXPECT_EQ(figureLabels(zswap), (std::vector<std::string>{"App memory", "Kernel", "Compressed (zswap)", "Cached files",
                                                           "Swap used", "Pressure"}));
  EXPECT_EQ(zswap[1].value, fmt::memory(900'000'000));
  EXPECT_EQ(MetricFigures::memoryFigures(memory, CompressedMemory::zram)[2].label, "Compressed (zram)");
}

// The figures the desktop's own monitor shows for the same reading: SI units.
TEST(MetricFigures, MemoryInTheDesktopsUnits) {
  core::Snapshot s;
  s.system.memory = {.totalBytes = 25'300'000'000, .usedBytes = 4'800'000'000};
  const FigureChoices used{.memory = MemoryFigure::used};
  // Literal text fixes the units, which a formatter call could not: 4'800'000'000 / 10^9 is 4.8,
  // while dividing by 2^30 would give about 4.5.
  EXPECT_EQ(MetricFigures::headline(MetricTab::memory, s, used).text, "4.8 GB");
  EXPECT_EQ(MetricFigures::caption(MetricTab::memory, s, used), "used of 25.3 GB");
  EXPECT_EQ(MetricFigures::compactHeadline(MetricTab::memory, s, used), "4.8 GB of 25.3 GB");
}

TEST(MetricFigures, MemoryPressureAndHoverText) {
  core::Snapshot s;
  // A total of 0 must not disturb the pressure figure, which comes from its own field. As a
  // headline it has words and the number 0.
  s.system.memory = {.totalBytes = 0, .usedBytes = 0, .pressure = core::MemoryPressure::warning};
  EXPECT_EQ(MetricFigures::memoryFigures(s.system.memory, MetricFigures::CompressedMemory::zswap)[5].value, "Elevated");
  EXPECT_EQ(MetricFigures::headline(MetricTab::memory, s, {.memory = MemoryFigure::pressure}),
            (Headline{"Elevated", 0}));
  // Hover text puts the label and value on the first line and the help on the second.
  EXPECT_EQ((Figure{"Wired", "3 GB", "Kept."}).hoverText(), "Wired: 3 GB\nKept.");
}

}  // namespace metric_figures_tests
}  // namespace ombrelith::ui

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <thread>

#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/VisibleInterval.h"
#include "Simulated/SimulatedSnapshotSource.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {
namespace live_metrics_tests {

// A source that only records what it was told, in order.
class ScriptedSnapshotSource final : public core::SnapshotSource {
 public:
  core::LatestValueStream<core::SharedSnapshot> snapshots(core::LatestValueCallback onArrival) override {
    told.push_back("subscribe");
    return broadcaster.subscribe(std::move(onArrival));
  }
  void setCadence(core::SamplingCadence cadence) override {
    told.push_back(cadence == core::SamplingCadence::visible ? "visible" : "idle");
  }
  void setSensorDemand(bool wanted) override { told.push_back(wanted ? "sensors" : "no sensors"); }
  void setSystemDetail(bool wanted) override { told.push_back(wanted ? "detail" : "no detail"); }
  void setVisibleInterval(core::Duration interval) override {
    told.push_back("interval " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(interval).count()));
  }
  void setGPUDetail(bool wanted) override { told.push_back(wanted ? "gpu" : "no gpu"); }

  core::LatestValueBroadcaster<core::SharedSnapshot> broadcaster;
  std::vector<std::string> told;
};

core::SharedSnapshot liveTick(double seconds, double cpu, bool battery = true, bool gpu = true) {
  core::Snapshot s;
  s.at = core::dateFromReference(seconds);
  s.system.cpu.totalPercent = cpu;
  s.system.memory.totalBytes = 1000;
  s.system.memory.usedBytes = 500;
  s.system.disk.volumes = {{"boot", "Boot", 1000, 500}};
  if (gpu) s.system.gpu = core::GPUStats{"GPU", 30, {}};
  if (battery) s.system.battery = core::BatteryStats{.percent = 80};
  s.apps = {{.app = {.id = "a"}}, {.app = {.id = "b"}}};
  s.processes = {{.pid = 1, .app = "a"}, {.pid = 2, .app = "b"}, {.pid = 3, .app = "a"}};
  return std::make_shared<const core::Snapshot>(std::move(s));
}

struct LiveMetricsFixture : ::testing::Test {
  LiveMetricsFixture() {
    metrics.setRunner([](std::function<void()> work) { work(); });
  }
  std::shared_ptr<ScriptedSnapshotSource> source = std::make_shared<ScriptedSnapshotSource>();
  LiveMetrics metrics{source, false};
};

TEST_F(LiveMetricsFixture, HardwareFlagsLatchTheBatteryAndWaitForSensors) {
  EXPECT_EQ(metrics.hardware(), HardwareTraits{});
  EXPECT_TRUE(metrics.hardware().hasBattery);
  EXPECT_TRUE(metrics.sparklines().empty());
  EXPECT_EQ(metrics.menuBar(), MenuBarReading::empty());

  metrics.apply(liveTick(0, 10, /*battery=*/false));
  EXPECT_FALSE(metrics.hardware().hasBattery);
  EXPECT_FALSE(metrics.hardware().hasFans);
  // Without a battery the battery line carries the apps' energy; where no
  // app reports any there is nothing to draw, not a line at 0 W.
  EXPECT_TRUE(metrics.sparkline(MetricTab::battery).empty());
  auto withEnergy = std::make_shared<core::Snapshot>(*liveTick(1, 10, /*battery=*/false));
  withEnergy->apps[0].energyMW = 1200;
  metrics.apply(withEnergy);
  ASSERT_EQ(metrics.sparkline(MetricTab::battery).size(), 1u);
  EXPECT_EQ(metrics.sparkline(MetricTab::battery).back().value, 1200);

  metrics.apply(liveTick(2, 10));
  auto withSensors = std::make_shared<core::Snapshot>(*liveTick(3, 10, /*battery=*/false));
  withSensors->system.sensors = core::SensorStats{.temperatures = {{"cpu", "CPU", 50}}};
  metrics.apply(withSensors);
  EXPECT_TRUE(metrics.hardware().hasBattery);  // once seen, stays
  EXPECT_EQ(metrics.hardware().hasFans, false);
  EXPECT_EQ(metrics.hardware().hasTemperatureSensors, true);
}

TEST_F(LiveMetricsFixture, SparklinesKeepTheNewest120PointsWithRunWideIds) {
  metrics.apply(liveTick(0, 1, true, /*gpu=*/false));
  EXPECT_EQ(metrics.nextPointID(), 5);  // no GPU point
  EXPECT_FALSE(metrics.sparklines().contains(MetricTab::gpu));
  for (int i = 1; i <= 125; ++i) metrics.apply(liveTick(i, i));
  const auto& cpu = metrics.sparkline(MetricTab::cpu);
  ASSERT_EQ(cpu.size(), LiveMetrics::sparklinePoints);
  EXPECT_EQ(cpu.front().value, 6);
  EXPECT_EQ(cpu.back().value, 125);
  EXPECT_EQ(metrics.sparkline(MetricTab::gpu).size(), 120u);
  EXPECT_EQ(metrics.sparkline(MetricTab::memory).back().value, 50);

  // A new source clears what was derived but never reuses a point id.
  const auto before = metrics.nextPointID();
  metrics.setSource(std::make_shared<ScriptedSnapshotSource>(), true);
  EXPECT_TRUE(metrics.sparklines().empty());
  EXPECT_FALSE(metrics.hasSnapshot());
  metrics.apply(liveTick(200, 1));
  EXPECT_EQ(metrics.sparkline(MetricTab::cpu).front().id, before);
}

TEST_F(LiveMetricsFixture, CPUStrainShowsAtOnceAfterAMinuteAndTheWindowKeeps70Seconds) {
  for (int i = 0; i <= 80; ++i) metrics.apply(liveTick(i, 95));
  EXPECT_EQ(metrics.strain(), core::StrainReason::cpu);
  EXPECT_LE(metrics.cpuWindow().size(), 71u);
  EXPECT_EQ(core::referenceSeconds(metrics.cpuWindow().front().at), 10);
  // The warning lingers for a minute after the strain ends.
  for (int i = 81; i <= 135; ++i) metrics.apply(liveTick(i, 5));
  EXPECT_EQ(metrics.strain(), core::StrainReason::cpu);
  for (int i = 136; i <= 145; ++i) metrics.apply(liveTick(i, 5));
  EXPECT_EQ(metrics.strain(), std::nullopt);
}

TEST_F(LiveMetricsFixture, TheAppListIsKeptOnlyWhileVisibleAndRebuiltEveryThreeSeconds) {
  metrics.apply(liveTick(0, 1));
  EXPECT_FALSE(metrics.appList());
  QSignalSpy rebuilt(&metrics, &LiveMetrics::appListChanged);
  metrics.setVisible(true, LiveMetrics::Surface::mainWindow);
  ASSERT_TRUE(metrics.appList());  // at once from the latest snapshot
  EXPECT_EQ(metrics.appList()->processesByApp.at("a").size(), 2u);
  EXPECT_EQ(metrics.appList()->processesByApp.at("a")[1].pid, 3);
  metrics.setVisible(true, LiveMetrics::Surface::menuBarWindow);
  EXPECT_EQ(source->told, (std::vector<std::string>{"visible"}));  // the second surface tells nothing

  for (int i = 1; i <= 6; ++i) {
    auto changed = std::make_shared<core::Snapshot>(*liveTick(i, 1));
    changed->system.memory.usedBytes = 100 + i;  // every tick would give a different list
    metrics.apply(changed);
  }
  EXPECT_EQ(rebuilt.count(), 3);  // shown, then at 3 s and 6 s
  metrics.setVisible(false, LiveMetrics::Surface::mainWindow);
  metrics.setVisible(false, LiveMetrics::Surface::menuBarWindow);
  EXPECT_FALSE(metrics.appList());
  EXPECT_EQ(source->told, (std::vector<std::string>{"visible", "idle"}));
}

TEST_F(LiveMetricsFixture, AnyRequesterHoldsSystemDetailAlsoAcrossASourceChange) {
  metrics.setSystemDetail(true, LiveMetrics::SystemDetailRequester::processDetails);
  metrics.setSystemDetail(true, LiveMetrics::SystemDetailRequester::appList);
  EXPECT_EQ(source->told, (std::vector<std::string>{"detail"}));
  metrics.setSystemDetail(false, LiveMetrics::SystemDetailRequester::appList);

  // The process details window still holds detail: the new source hears so, with every
  // other kept setting, before the subscription.
  metrics.setShowsPerAppGPU(true);
  metrics.setVisibleInterval(std::chrono::seconds(3));
  auto next = std::make_shared<ScriptedSnapshotSource>();
  metrics.setSource(next, true);
  EXPECT_EQ(next->told, (std::vector<std::string>{"idle", "no sensors", "detail", "gpu", "interval 3", "subscribe"}));
  EXPECT_FALSE(metrics.appListWantsSystemDetail());

  metrics.setSystemDetail(false, LiveMetrics::SystemDetailRequester::processDetails);
  EXPECT_EQ(next->told.back(), "no detail");
}

TEST_F(LiveMetricsFixture, TheStoredIntervalReachesTheSourceWithNoSettingsPage) {
  using core::VisibleInterval;
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs(folder / "preferences.json");
  ASSERT_TRUE(prefs.setInteger(VisibleInterval::key, 3));
  metrics.followVisibleInterval(prefs);
  EXPECT_EQ(metrics.visibleInterval(), std::chrono::seconds(3));

  // Written here, by another store on the same file and then read back, as a
  // text, and from another thread: each reaches the source as the one reading
  // of the key gives it; a value that reads the same tells it nothing.
  ASSERT_TRUE(prefs.setInteger(VisibleInterval::key, 9));
  core::Preferences otherWindow(prefs.file());
  ASSERT_TRUE(otherWindow.setInteger(VisibleInterval::key, 2));
  prefs.reload();
  ASSERT_TRUE(prefs.setText(VisibleInterval::key, "abc"));
  ASSERT_TRUE(prefs.remove(VisibleInterval::key));
  std::thread([&prefs] { ASSERT_TRUE(prefs.setNumber(VisibleInterval::key, 4.0)); }).join();
  QCoreApplication::processEvents();
  EXPECT_EQ(source->told,
            (std::vector<std::string>{"interval 3", "interval 5", "interval 2", "interval 1", "interval 4"}));
  EXPECT_EQ(metrics.visibleInterval(), std::chrono::seconds(4));
}

TEST_F(LiveMetricsFixture, WhileIdleTheReadingIsRecomputedAfter15sAndRepublishedAfter60s) {
  metrics.setMenuBarTextMetrics(std::vector{MenuBarMetric::cpu});
  QSignalSpy published(&metrics, &LiveMetrics::menuBarChanged);
  metrics.apply(liveTick(0, 12));
  ASSERT_EQ(published.count(), 1);
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "12%");

  metrics.apply(liveTick(10, 40));  // idle and not stale: untouched
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "12%");
  metrics.apply(liveTick(20, 13));  // recomputed, within tolerance: kept
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "12%");
  metrics.apply(liveTick(30, 14));  // beyond 2 points: published
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "14%");
  metrics.apply(liveTick(10, 13));  // the clock went back: stale, published
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "13%");

  // While visible every snapshot is recomputed; 60 s republishes in any case.
  metrics.setVisible(true, LiveMetrics::Surface::mainWindow);
  metrics.apply(liveTick(11, 14));
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "13%");
  metrics.apply(liveTick(70, 14));
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "14%");

  // An empty list publishes a bare reading and then leaves it alone.
  metrics.setMenuBarTextMetrics(std::vector<MenuBarMetric>{});
  EXPECT_FALSE(metrics.menuBar()->figure(MenuBarMetric::cpu));
  metrics.apply(liveTick(200, 99));
  EXPECT_FALSE(metrics.menuBar()->figure(MenuBarMetric::cpu));
  metrics.setMenuBarTextMetrics(std::nullopt);
  EXPECT_EQ(metrics.menuBar()->text(MenuBarMetric::cpu), "99%");
  EXPECT_TRUE(metrics.menuBar()->figure(MenuBarMetric::battery));  // none told: every metric
}

TEST(LiveMetricsSimulated, IngestFillsEveryTabFromTheDemonstrationSource) {
  auto simulated = std::make_shared<simulated::SimulatedSnapshotSource>();
  LiveMetrics metrics(simulated, true);
  std::vector<core::SharedSnapshot> ticks;
  for (int i = 0; i < 130; ++i) ticks.push_back(std::make_shared<const core::Snapshot>(simulated->tick()));
  metrics.ingest(ticks);
  for (const auto tab : MetricTabs::all) EXPECT_EQ(metrics.sparkline(tab).size(), 120u) << MetricTabs::name(tab);
  // New choices redo the reading from the latest snapshot, whatever the pace.
  metrics.setFigureChoices({.network = NetworkFigure::both});
  EXPECT_EQ(metrics.menuBar()->figure(MenuBarMetric::network)->lines.size(), 2u);
  const auto& graph = metrics.menuBar()->graphOf(MenuBarMetric::cpu);
  ASSERT_TRUE(graph);
  EXPECT_EQ(graph->size(), menuBarGraphPoints);
  EXPECT_EQ(graph->back(), metrics.sparkline(MetricTab::cpu).back().value);
  EXPECT_FALSE(metrics.menuBar()->graphOf(MenuBarMetric::temperature));
}

}  // namespace live_metrics_tests
}  // namespace ombrelith::ui

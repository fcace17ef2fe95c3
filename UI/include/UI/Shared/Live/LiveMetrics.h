#pragma once

// The live model every metric view reads: the latest snapshot of the machine,
// delivered to the interface thread. It subscribes to its snapshot source
// with a call-back that only posts a queued read to itself, so the sampler's
// thread never waits on the interface and a slow interface reads the newest
// snapshot once instead of a backlog. Which surfaces are visible decides the
// source's cadence.

#include <QObject>
#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SnapshotSource.h"
#include "Core/Slowdown/Strain.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Shared/Live/MenuBarReading.h"
#include "UI/Shared/Live/SettingsChoices.h"

namespace ombrelith::ui {

// What the live model has learnt about the machine's hardware. Fans and
// temperature sensors stay undecided until a snapshot tells.
struct HardwareTraits {
  bool hasBattery = true;
  std::optional<bool> hasFans;
  std::optional<bool> hasTemperatureSensors;
  bool sawBattery = false;
  friend bool operator==(const HardwareTraits&, const HardwareTraits&) = default;
};
OMBRELITH_RECORD(HardwareTraits, hasBattery, hasFans, hasTemperatureSensors, sawBattery);

// What the app list shows: the apps as the sampler gives them, their
// processes grouped by app in the sampler's order, and the memory figures.
struct AppListData {
  std::vector<core::AppAggregate> apps;
  std::map<std::string, std::vector<core::ProcessSample>> processesByApp;
  core::MemoryStats memory;
  friend bool operator==(const AppListData&, const AppListData&) = default;

  static AppListData of(const core::Snapshot& snapshot);
};

class LiveMetrics : public QObject {
  Q_OBJECT

 public:
  enum class Surface { mainWindow, menuBarWindow, settings, quickSearch, recording };
  enum class SystemDetailRequester { appList, processDetails, diagnosis };

  static constexpr std::size_t sparklinePoints = 120;
  static constexpr double appListSeconds = 3;     // snapshot time between two rebuilds of the app list
  static constexpr double cpuWindowSeconds = 70;  // CPU readings kept for the strain check
  static constexpr double idleRecomputeSeconds = 15;
  static constexpr double republishSeconds = 60;
  // Runs one blocking source call off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;

  LiveMetrics(std::shared_ptr<core::SnapshotSource> source, bool isSimulated, QObject* parent = nullptr);
  ~LiveMetrics() override;

  void setRunner(Runner runner) { runner_ = std::move(runner); }

  bool isSimulated() const { return isSimulated_; }
  const std::shared_ptr<core::SnapshotSource>& source() const { return source_; }
  // The latest snapshot; none before the first.
  const core::SharedSnapshot& snapshot() const { return snapshot_; }
  const HardwareTraits& hardware() const { return hardware_; }
  bool hasSnapshot() const { return static_cast<bool>(snapshot_); }
  const std::optional<AppListData>& appList() const { return appList_; }
  const Sparklines& sparklines() const { return sparklines_; }
  // The tab's points, empty when it has none.
  const std::vector<SparklinePoint>& sparkline(MetricTab tab) const;
  const std::vector<core::StrainDetector::CPUReading>& cpuWindow() const { return cpuWindow_; }
  std::optional<core::StrainReason> strain() const { return strain_; }
  const std::shared_ptr<const MenuBarReading>& menuBar() const { return menuBar_; }
  std::int64_t nextPointID() const { return nextPointID_; }

  // Ends the running subscription, if any, hands the source what the
  // interface needs now, and subscribes anew.
  void start();
  void stop() { stream_.cancel(); }
  // Moves to another source: what was derived from the old one is cleared;
  // surfaces, requesters, flags and choices stay and go to the new source.
  void setSource(std::shared_ptr<core::SnapshotSource> source, bool isSimulated);
  // The update for one snapshot; the subscription calls it for each.
  void apply(const core::SharedSnapshot& snapshot);
  // Applies snapshots oldest first (fills the sparklines in one go).
  void ingest(const std::vector<core::SharedSnapshot>& snapshots);
  // Adds or removes a visible surface; the cadence is visible while any is.
  void setVisible(bool visible, Surface surface);
  core::SamplingCadence cadence() const {
    return visible_.empty() ? core::SamplingCadence::idle : core::SamplingCadence::visible;
  }

  // The source details system processes while any requester asks for it.
  void setSystemDetail(bool wanted, SystemDetailRequester requester);
  const std::set<SystemDetailRequester>& systemDetailRequesters() const { return requesters_; }
  bool appListWantsSystemDetail() const { return requesters_.contains(SystemDetailRequester::appList); }

  core::Duration visibleInterval() const { return visibleInterval_; }
  void setVisibleInterval(core::Duration interval);
  // Takes the visible interval from the preferences now and again at every
  // change of the key, whoever makes it (the Settings page, another window,
  // the file read again), on this object's thread. Replaces the store
  // followed before; the store must outlive this object or the next call.
  void followVisibleInterval(core::Preferences& preferences);
  bool showsPerAppGPU() const { return showsPerAppGPU_; }
  void setShowsPerAppGPU(bool wanted);
  bool menuBarNeedsSensors() const { return menuBarNeedsSensors_; }
  void setMenuBarNeedsSensors(bool wanted);
  // The metrics the menu-bar item shows; none until told (every metric is
  // computed), an empty list leaves the reading alone.
  const std::optional<std::vector<MenuBarMetric>>& menuBarTextMetrics() const { return menuBarTextMetrics_; }
  void setMenuBarTextMetrics(std::optional<std::vector<MenuBarMetric>> metrics);
  const FigureChoices& figureChoices() const { return figureChoices_; }
  void setFigureChoices(const FigureChoices& choices);
  void setTemperatureUnit(core::TemperatureUnit unit) { temperatureUnit_ = unit; }

  // The reading for a snapshot with the given strain, from the model's
  // shown metrics, figure choices and sparklines.
  MenuBarReading menuBarReading(const core::Snapshot& snapshot, std::optional<core::StrainReason> strain) const;

 signals:
  void snapshotChanged();
  void hardwareChanged();
  void appListChanged();
  void sparklinesChanged();
  void strainChanged();
  void menuBarChanged();
  // The sampling cadence turned visible or idle.
  void cadenceChanged();

 private:
  void readArrived();
  void setAppList(std::optional<AppListData> list);
  void publishMenuBar(MenuBarReading reading, core::Date at);
  void refreshMenuBarNow();
  // Runs one call into the source off the interface thread, in turn.
  void callSource(std::function<void(core::SnapshotSource&)> call);

  std::shared_ptr<core::SnapshotSource> source_;
  bool isSimulated_;
  core::SharedSnapshot snapshot_;
  HardwareTraits hardware_;
  std::optional<AppListData> appList_;
  std::optional<core::Date> lastAppListUpdate_;
  Sparklines sparklines_;
  std::int64_t nextPointID_ = 0;
  std::vector<core::StrainDetector::CPUReading> cpuWindow_;
  core::StrainSmoother strainSmoother_;
  std::optional<core::StrainReason> strain_;
  std::shared_ptr<const MenuBarReading> menuBar_ = MenuBarReading::empty();
  std::optional<core::Date> lastMenuBarUpdate_;
  std::set<Surface> visible_;
  std::set<SystemDetailRequester> requesters_;
  core::Duration visibleInterval_ = std::chrono::seconds(1);
  bool showsPerAppGPU_ = false;
  bool menuBarNeedsSensors_ = false;
  std::optional<std::vector<MenuBarMetric>> menuBarTextMetrics_;
  FigureChoices figureChoices_;
  core::TemperatureUnit temperatureUnit_ = core::TemperatureUnit::automatic;
  // Calls into the source start on the pool in any order: each takes the
  // next call from this queue under the mutex, so they reach the source in
  // the order they were made.
  struct SourceCalls {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
  };
  std::shared_ptr<SourceCalls> sourceCalls_ = std::make_shared<SourceCalls>();
  Runner runner_;
  core::LatestValueStream<core::SharedSnapshot> stream_;
  // Last, so it ends first: no change of the key arrives while the rest goes.
  core::Preferences::Subscription intervalFollowed_;
};

}  // namespace ombrelith::ui

/*
 * Receives snapshots from a source and spreads them into the state the interface watches: hardware
 * traits, the app list, sparklines, strain and the menu bar reading, each with its own change
 * signal. The source's call-back only posts a read to this object's thread, where readArrived()
 * takes the newest snapshot and apply() updates the state. In the other direction, the setters
 * pass the interface's demands to the source through callSource(), which runs them one after
 * another on the runner. start() repeats those demands, so a new source begins with the current
 * ones.
 */
#include "UI/Shared/Live/LiveMetrics.h"

#include <QThreadPool>

#include "Core/Foundation/VisibleInterval.h"

namespace ombrelith::ui {

namespace {

double liveMetricsSecondsBetween(core::Date from, core::Date to) {
  return std::chrono::duration<double>(to - from).count();
}

// The value a snapshot adds to a tab's sparkline; none adds no point.
std::optional<double> liveMetricsSparklineValue(MetricTab tab, const core::Snapshot& snapshot) {
  const auto& system = snapshot.system;
  switch (tab) {
    case MetricTab::cpu:
      return system.cpu.totalPercent;
    case MetricTab::gpu:
      // No GPU reading adds no point, so the line has no false zero in it.
      return system.gpu ? std::optional(system.gpu->utilizationPercent) : std::nullopt;
    case MetricTab::memory:
      // Guards the division below when the memory size is not known.
      if (system.memory.totalBytes == 0) return 0.0;
      return static_cast<double>(system.memory.usedBytes) / static_cast<double>(system.memory.totalBytes) * 100;
    case MetricTab::disk:
      return system.disk.readBPS + system.disk.writeBPS;
    case MetricTab::network:
      return system.network.inBPS + system.network.outBPS;
    case MetricTab::battery:
      break;
  }
  // With a battery the tab draws its charge in percent, without one the power drawn.
  if (system.battery) return system.battery->percent;
  // Without an energy counter there is no power to draw, rather than a flat 0 W.
  return snapshot.totalEnergyMW();
}

}  // namespace

// Copies what the list needs and groups the processes by app, so a list can stay as it is while
// newer snapshots arrive. Within an app the processes keep the snapshot's order.
AppListData AppListData::of(const core::Snapshot& snapshot) {
  AppListData list;
  list.apps = snapshot.apps;
  for (const auto& process : snapshot.processes) list.processesByApp[process.app].push_back(process);
  list.memory = snapshot.system.memory;
  return list;
}

LiveMetrics::LiveMetrics(std::shared_ptr<core::SnapshotSource> source, bool isSimulated, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      isSimulated_(isSimulated),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }) {}

LiveMetrics::~LiveMetrics() {
  // Once cancel() returns no call-back runs or follows, so none can post to
  // this object while it goes; reads already posted die with it.
  stream_.cancel();
}

const std::vector<SparklinePoint>& LiveMetrics::sparkline(MetricTab tab) const {
  // The result is a reference, so a tab without points needs an empty vector that outlives the
  // call.
  static const std::vector<SparklinePoint> none;
  const auto found = sparklines_.find(tab);
  return found == sparklines_.end() ? none : found->second;
}

// Queues a call to the source and has the runner work it off, so the caller does not carry it out
// itself on a pool runner. The call holds the source it was queued for; after a change of source
// it still reaches the old one.
void LiveMetrics::callSource(std::function<void(core::SnapshotSource&)> call) {
  if (!source_) return;
  {
    // The lock ends with this block, before runner_ is called: a runner that works at once would
    // lock the same mutex again.
    std::lock_guard lock(sourceCalls_->mutex);
    sourceCalls_->pending.push_back([source = source_, call = std::move(call)] { call(*source); });
  }
  // A task takes the oldest waiting call, not necessarily the one it was started for. Pool threads
  // may start in any order, so this, with the mutex held during the call, keeps the calls in the
  // order they were queued. The shared queue also outlives this object if a task is still to run.
  runner_([calls = sourceCalls_] {
    std::lock_guard lock(calls->mutex);
    if (calls->pending.empty()) return;
    auto next = std::move(calls->pending.front());
    calls->pending.pop_front();
    next();
  });
}

void LiveMetrics::start() {
  // A repeated start() replaces the stream rather than adding a second one.
  stream_.cancel();
  if (!source_) return;
  // The source learns what the interface needs before the first snapshot.
  // Whether system processes are detailed follows every requester, not
  // only the app list, so an open inspector keeps its detail across a
  // source change.
  callSource([cadence = cadence(), sensors = menuBarNeedsSensors_, detail = !requesters_.empty(), gpu = showsPerAppGPU_,
              interval = visibleInterval_](core::SnapshotSource& source) {
    source.setCadence(cadence);
    source.setSensorDemand(sensors);
    source.setSystemDetail(detail);
    source.setGPUDetail(gpu);
    source.setVisibleInterval(interval);
  });
  // The call-back runs on the sampler's thread: it only posts the read.
  stream_ = source_->snapshots([this] {
    QMetaObject::invokeMethod(
        this, [this] { readArrived(); }, Qt::QueuedConnection);
  });
}

// Clears what came from the old source before starting the new one, so figures of the two never
// mix in a sparkline or the CPU window. Signals are sent only for state that really was there.
void LiveMetrics::setSource(std::shared_ptr<core::SnapshotSource> source, bool isSimulated) {
  stream_.cancel();
  source_ = std::move(source);
  const bool modeChanged = isSimulated_ != isSimulated;
  isSimulated_ = isSimulated;
  const bool hadSnapshot = static_cast<bool>(snapshot_);
  snapshot_.reset();
  if (hardware_ != HardwareTraits{}) {
    hardware_ = {};
    emit hardwareChanged();
  }
  if (!sparklines_.empty()) {
    sparklines_.clear();
    emit sparklinesChanged();
  }
  cpuWindow_.clear();
  setAppList(std::nullopt);
  lastAppListUpdate_.reset();
  strainSmoother_ = {};
  if (strain_) {
    strain_.reset();
    emit strainChanged();
  }
  lastMenuBarUpdate_.reset();
  // The reading is used without a null check, so menuBar_ must point to one at all times; the
  // shared empty reading stands for "nothing yet".
  if (*menuBar_ != MenuBarReading{}) {
    menuBar_ = MenuBarReading::empty();
    emit menuBarChanged();
  }
  // Readers of the snapshot also read the demonstration flag beside it.
  if (hadSnapshot || modeChanged) emit snapshotChanged();
  start();
}

// Skips to the newest waiting snapshot, so a busy interface catches up in one step. If three are
// waiting, the first posted read applies the third, and the two reads after it find nothing.
void LiveMetrics::readArrived() {
  core::SharedSnapshot newest;
  while (auto next = stream_.tryNext()) newest = std::move(*next);
  if (!newest) return;  // an earlier read took it already
  apply(newest);
}

// Unlike readArrived(), this applies the snapshots one by one, so each non-null one adds to the
// sparklines and the CPU window.
void LiveMetrics::ingest(const std::vector<core::SharedSnapshot>& snapshots) {
  for (const auto& snapshot : snapshots) apply(snapshot);
}

void LiveMetrics::setAppList(std::optional<AppListData> list) {
  if (list == appList_) return;
  appList_ = std::move(list);
  emit appListChanged();
}

// Takes one tick into the state. The snapshot is stored first, so listeners to the signals on the
// way already find it; snapshotChanged() follows the hardware, list, sparkline and strain updates,
// and the menu bar comes last because it uses the new sparklines and strain.
void LiveMetrics::apply(const core::SharedSnapshot& shared) {
  if (!shared) return;
  const auto& s = *shared;
  const auto now = s.at;
  snapshot_ = shared;

  // A battery once seen stays reported; fans and temperature sensors are
  // decided only by ticks that carry sensor readings.
  auto hardware = hardware_;
  hardware.sawBattery = hardware.sawBattery || s.system.battery.has_value();
  hardware.hasBattery = hardware.sawBattery;
  // The two flags start as unknown. The first tick with sensors settles them as true or false, and
  // later ones can turn false into true but not back.
  if (s.system.sensors) {
    hardware.hasFans = hardware.hasFans.value_or(false) || !s.system.sensors->fans.empty();
    hardware.hasTemperatureSensors =
        hardware.hasTemperatureSensors.value_or(false) || !s.system.sensors->temperatures.empty();
  }
  if (hardware != hardware_) {
    hardware_ = hardware;
    emit hardwareChanged();
  }

  // The list is refreshed at most once per appListSeconds by the snapshots' own times, and only at
  // the visible cadence.
  if (cadence() == core::SamplingCadence::visible &&
      (!lastAppListUpdate_ || liveMetricsSecondsBetween(*lastAppListUpdate_, now) >= appListSeconds)) {
    setAppList(AppListData::of(s));
    lastAppListUpdate_ = now;
  }

  for (const auto tab : MetricTabs::all) {
    const auto value = liveMetricsSparklineValue(tab, s);
    if (!value) continue;
    auto& points = sparklines_[tab];
    // Makes room for the new point. Were the limit 60 with 60 points held, the last 59 would stay
    // and the new one would make 60 again.
    if (points.size() >= sparklinePoints) points.erase(points.begin(), points.end() - (sparklinePoints - 1));
    // The number goes on counting across tabs and source changes, so it identifies a point even
    // after the sparklines were cleared.
    points.push_back({nextPointID_++, now, *value});
  }
  emit sparklinesChanged();

  cpuWindow_.push_back({now, s.system.cpu.totalPercent});
  std::erase_if(cpuWindow_,
                [&](const auto& reading) { return liveMetricsSecondsBetween(reading.at, now) > cpuWindowSeconds; });

  // The free share of the boot volume from 0 to 1: 50 GB free of 200 GB is 0.25. No boot volume
  // leaves it unknown, while a volume of size zero counts as full.
  std::optional<double> bootFree;
  if (const auto boot = s.system.disk.bootVolume())
    bootFree =
        boot->totalBytes == 0 ? 0.0 : static_cast<double>(boot->freeBytes) / static_cast<double>(boot->totalBytes);
  const auto detected =
      core::StrainDetector::evaluate(cpuWindow_, now, s.system.memory.pressure, bootFree, s.system.thermal);
  const auto shown = strainSmoother_.update(detected, now);

  // A reading from a later time than this tick means the clock went back.
  const bool stale = !lastMenuBarUpdate_ ||
                     liveMetricsSecondsBetween(*lastMenuBarUpdate_, now) >= idleRecomputeSeconds ||
                     now < *lastMenuBarUpdate_;
  if (shown != strain_) {
    strain_ = shown;
    emit strainChanged();
  }
  emit snapshotChanged();

  // An empty list means that no metric is wanted as text, so no reading is made; an unset list
  // means that all are wanted.
  if (menuBarTextMetrics_ && menuBarTextMetrics_->empty()) return;
  // At the idle cadence a reading is made only when the last is old enough, the clock went back or
  // the strain changed.
  if (cadence() == core::SamplingCadence::idle && !stale && shown == menuBar_->strain) return;
  auto next = menuBarReading(s, shown);
  // Holds back a reading whose figures barely moved. lastMenuBarUpdate_ stays as it is on this
  // return, so small changes add up against the published figures and are shown at the latest by
  // the first tick after republishSeconds. With an unset metric list nothing is held back here.
  if (lastMenuBarUpdate_ && now >= *lastMenuBarUpdate_ &&
      liveMetricsSecondsBetween(*lastMenuBarUpdate_, now) < republishSeconds && shown == menuBar_->strain &&
      menuBarTextMetrics_ && std::ranges::none_of(*menuBarTextMetrics_, [&](MenuBarMetric metric) {
        return menuBarFigureChanged(metric, *menuBar_, next);
      }))
    return;
  publishMenuBar(std::move(next), now);
}

MenuBarReading LiveMetrics::menuBarReading(const core::Snapshot& snapshot,
                                           std::optional<core::StrainReason> strain) const {
  return makeMenuBarReading(snapshot, strain, {menuBarTextMetrics_, figureChoices_, sparklines_, temperatureUnit_});
}

// The time is noted even when the reading is equal, so the waiting periods start afresh. A changed
// reading becomes a new object; whoever holds the old one keeps it unaltered.
void LiveMetrics::publishMenuBar(MenuBarReading reading, core::Date at) {
  lastMenuBarUpdate_ = at;
  if (reading == *menuBar_) return;
  menuBar_ = std::make_shared<const MenuBarReading>(std::move(reading));
  emit menuBarChanged();
}

// Skips the waiting rules of apply(), so a changed setting shows at once. Without a snapshot the
// setting takes effect with the first tick.
void LiveMetrics::refreshMenuBarNow() {
  if (snapshot_) publishMenuBar(menuBarReading(*snapshot_, strain_), snapshot_->at);
}

// Surfaces are kept as a set, and only a change in the resulting cadence has effects: a further
// surface that leaves it the same tells the source nothing.
void LiveMetrics::setVisible(bool visible, Surface surface) {
  const auto before = cadence();
  if (visible)
    visible_.insert(surface);
  else
    visible_.erase(surface);
  if (cadence() == before) return;
  if (cadence() == core::SamplingCadence::visible) {
    // Fills the list from the snapshot at hand rather than leaving it empty until the next tick.
    if (snapshot_) {
      setAppList(AppListData::of(*snapshot_));
      lastAppListUpdate_ = snapshot_->at;
    }
  } else {
    setAppList(std::nullopt);
    lastAppListUpdate_.reset();
  }
  callSource([cadence = cadence()](core::SnapshotSource& source) { source.setCadence(cadence); });
  emit cadenceChanged();
}

// The source hears only of the first requester to come and the last to go. With two present, one
// leaving changes nothing for it.
void LiveMetrics::setSystemDetail(bool wanted, SystemDetailRequester requester) {
  const bool before = !requesters_.empty();
  if (wanted)
    requesters_.insert(requester);
  else
    requesters_.erase(requester);
  const bool after = !requesters_.empty();
  if (before == after) return;
  callSource([after](core::SnapshotSource& source) { source.setSystemDetail(after); });
}

void LiveMetrics::setVisibleInterval(core::Duration interval) {
  if (interval == visibleInterval_) return;
  visibleInterval_ = interval;
  callSource([interval](core::SnapshotSource& source) { source.setVisibleInterval(interval); });
}

void LiveMetrics::followVisibleInterval(core::Preferences& preferences) {
  // The earlier observation is dropped before a new one is made. The observer keeps a reference to
  // the preferences, so they must live as long as it does.
  intervalFollowed_ = {};
  setVisibleInterval(core::VisibleInterval::read(preferences));
  // The key is read where the change is heard (any thread: the store is
  // thread-safe) and only the interval travels, so a queued call never
  // touches the store.
  intervalFollowed_ =
      preferences.observe(std::string(core::VisibleInterval::key), [this, &preferences](const std::string&) {
        QMetaObject::invokeMethod(
            this, [this, interval = core::VisibleInterval::read(preferences)] { setVisibleInterval(interval); },
            Qt::AutoConnection);
      });
}

void LiveMetrics::setShowsPerAppGPU(bool wanted) {
  if (wanted == showsPerAppGPU_) return;
  showsPerAppGPU_ = wanted;
  callSource([wanted](core::SnapshotSource& source) { source.setGPUDetail(wanted); });
}

void LiveMetrics::setMenuBarNeedsSensors(bool wanted) {
  if (wanted == menuBarNeedsSensors_) return;
  menuBarNeedsSensors_ = wanted;
  callSource([wanted](core::SnapshotSource& source) { source.setSensorDemand(wanted); });
}

void LiveMetrics::setMenuBarTextMetrics(std::optional<std::vector<MenuBarMetric>> metrics) {
  if (metrics == menuBarTextMetrics_) return;
  menuBarTextMetrics_ = std::move(metrics);
  refreshMenuBarNow();
}

void LiveMetrics::setFigureChoices(const FigureChoices& choices) {
  if (choices == figureChoices_) return;
  figureChoices_ = choices;
  refreshMenuBarNow();
}

}  // namespace ombrelith::ui

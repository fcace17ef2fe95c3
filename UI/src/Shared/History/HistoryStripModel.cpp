/*
 * Loads one metric strip's history from the store, groups it into bars that fit the chart's width,
 * and produces the captions, pin state and app rows drawn around them. Changes of range, screen
 * visibility, cadence, store generation or the compare preference go through reconsider, which
 * starts a new pass; startLoad reads off the interface thread and applyLoad stores the result if
 * its pass is still current. rebin then derives the bars from the loaded points, again whenever
 * the width calls for another interval. Pinning a bar starts a second, separate read for the apps
 * of that bar, guarded by its own counter.
 */
#include "UI/Shared/History/HistoryStripModel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "Core/Devices/BatterySeries.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

StripTint stripTabTint(MetricTab tab) {
  return {Tokens::Colors::metric(tab, ColorScheme::light), Tokens::Colors::metric(tab, ColorScheme::dark)};
}

StripTint stripSystemTint(SystemColor color) {
  return {Tokens::Colors::system(color, ColorScheme::light), Tokens::Colors::system(color, ColorScheme::dark)};
}

double stripRangeSeconds(core::HistoryRange range) { return core::toSeconds(core::duration(range)); }

// The two shortest ranges are labelled with a time of day alone; longer ones need the date as
// well, since the same clock time occurs on several days.
bool stripShowsDate(core::HistoryRange range) {
  return range != core::HistoryRange::h12 && range != core::HistoryRange::h24;
}

// Turns a failed store read into an empty value, so a failure reaches the strip as "no data" and
// the error itself is dropped. The result is taken by value and moved out to avoid copying long
// series.
template <class Result>
auto stripOrEmpty(Result result) {
  using Value = typename Result::value_type;
  return result ? std::move(*result) : Value{};
}

}  // namespace

// Replaces each value by its percentage of the total. Negative and NaN values count as zero, both
// in the sum and in the result: 30, 10 and NaN become 75, 25 and 0. When nothing positive is left
// the result is empty, which avoids dividing by zero.
std::vector<core::AppTotal> percentShares(const std::vector<core::AppTotal>& totals) {
  const auto counted = [](double value) { return std::isnan(value) || value < 0 ? 0.0 : value; };
  double sum = 0;
  for (const auto& total : totals) sum += counted(total.value);
  // Written as a negation so that a NaN sum would also end here.
  if (!(sum > 0)) return {};
  std::vector<core::AppTotal> shares = totals;
  for (auto& share : shares) share.value = counted(share.value) / sum * 100;
  return shares;
}

// ---- Plans ------------------------------------------------------------------

const HistoryStripModel::Plan& HistoryStripModel::Plan::forTab(MetricTab tab, bool hasBattery) {
  // Plans are built on first request and kept for the life of the process, so a title keeps the
  // text it had then. References handed out stay valid because std::map does not move its nodes
  // when others are added.
  static std::map<MetricTab, std::map<bool, Plan>> table;
  auto& byFlag = table[tab];
  if (auto found = byFlag.find(hasBattery); found != byFlag.end()) return found->second;
  using M = core::Metric;
  Plan plan;
  plan.title = MetricTabs::title(tab, hasBattery);
  plan.tint = stripTabTint(tab);
  switch (tab) {
    case MetricTab::cpu:
      plan.id = "cpu";
      plan.metrics = {M::cpu};
      plan.topAppsMetric = M::cpu;
      plan.marksThrottling = true;
      break;
    case MetricTab::gpu:
      plan.id = "gpu";
      plan.metrics = {M::gpu};
      plan.topAppsMetric = M::gpu;
      break;
    case MetricTab::memory:
      plan.id = "memory";
      plan.metrics = {M::memory};
      plan.topAppsMetric = M::memory;
      break;
    // The first metric leads: mainBars, the caption, the spoken summary and pinning all read
    // metrics.front(). The order of this list therefore matters, here and in the other plans.
    case MetricTab::disk:
      plan.id = "disk";
      plan.metrics = {M::diskWrite, M::diskRead};
      plan.topAppsMetric = M::diskWrite;
      break;
    case MetricTab::network:
      plan.id = "network";
      plan.metrics = {M::netIn, M::netOut};
      plan.topAppsMetric = M::netIn;
      break;
    case MetricTab::battery:
      plan.id = "battery";
      // Without a battery there is no level to chart, so the tab shows the energy score instead.
      // The app list ranks by energy impact in both cases.
      plan.metrics = {hasBattery ? M::batteryLevel : M::energyImpact};
      plan.topAppsMetric = M::energyImpact;
      break;
  }
  return byFlag.emplace(hasBattery, std::move(plan)).first->second;
}

// These plans have no top-apps metric, which turns off the app list, pinning and the arrow keys
// for their strips.
const std::vector<HistoryStripModel::Plan>& HistoryStripModel::Plan::hardware() {
  static const std::vector<Plan> plans{
      {"temperature",
       uiText("Temperature"),
       {core::Metric::cpuTemperature, core::Metric::gpuTemperature},
       std::nullopt,
       false,
       stripSystemTint(SystemColor::red)},
      {"fans", uiText("Fan speed"), {core::Metric::fanSpeed}, std::nullopt, false, stripSystemTint(SystemColor::cyan)},
  };
  return plans;
}

const std::vector<HistoryStripModel::Plan>& HistoryStripModel::Plan::memoryAndDisk() {
  static const std::vector<Plan> plans{
      {"pressure",
       core::title(core::Metric::memoryPressure),
       {core::Metric::memoryPressure},
       std::nullopt,
       false,
       stripTabTint(MetricTab::memory)},
      {"swap",
       core::title(core::Metric::swapUsed),
       {core::Metric::swapUsed},
       std::nullopt,
       false,
       stripTabTint(MetricTab::memory)},
      {"free",
       core::title(core::Metric::diskFree),
       {core::Metric::diskFree},
       std::nullopt,
       false,
       stripTabTint(MetricTab::disk)},
  };
  return plans;
}

// Bar lengths in seconds, from one minute to 30 days. chooseInterval takes the first that fits, so
// the list must stay in ascending order.
const std::vector<double>& HistoryStripModel::intervalLadder() {
  static const std::vector<double> ladder{60,     120,     300,     600,     900,       1'200,    1'800,
                                          3'600,  7'200,   10'800,  14'400,  21'600,    28'800,   43'200,
                                          86'400, 172'800, 259'200, 604'800, 1'209'600, 2'592'000};
  return ladder;
}

// ---- Life and loading -----------------------------------------------------------

HistoryStripModel::HistoryStripModel(Plan plan, core::HistoryRange range, StripContext context, QObject* parent)
    : QObject(parent), plan_(std::move(plan)), range_(range), context_(std::move(context)) {
  loadedAt_ = context_.now();
  connect(&context_.services, &PageServices::historyGenerationChanged, this, &HistoryStripModel::reconsider);
  connect(&context_.metrics, &LiveMetrics::cadenceChanged, this, &HistoryStripModel::reconsider);
  // The observer posts to this object's event loop instead of acting inside the preference
  // callback. changed() is emitted besides reconsider() because the rows and the compare note read
  // the preference directly, and reconsider does nothing while the strip is off screen.
  comparesWatch_ =
      context_.preferences.observe(std::string(PreferenceKey::historyComparesPrevious), [this](const std::string&) {
        QMetaObject::invokeMethod(
            this,
            [this] {
              reconsider();
              emit changed();
            },
            Qt::QueuedConnection);
      });
  // setPinned doesn't load the apps itself; this connection does it whenever the start of the
  // pinned bar changes.
  connect(this, &HistoryStripModel::pinChanged, this, &HistoryStripModel::loadMomentApps);
}

HistoryStripModel::~HistoryStripModel() { *alive_ = false; }

void HistoryStripModel::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  // A pinned bar belongs to the old range. Clearing it also drops that bar's apps through
  // pinChanged, before the new range is requested.
  setPinned(std::nullopt);
  reconsider();
  emit changed();
}

void HistoryStripModel::setOnScreen(bool onScreen) {
  if (onScreen == onScreen_) return;
  onScreen_ = onScreen;
  if (!onScreen) {
    // Raising the pass makes applyLoad discard a read still under way and makes a waiting refresh
    // timer do nothing.
    ++pass_;  // the task ends with the strip's showing
    // With no running key, the next showing passes the equality test in reconsider even if nothing
    // else has changed.
    runningKey_.reset();
    return;
  }
  reconsider();
}

// Everything that decides what a load would fetch, or whether it should repeat. Two equal keys
// mean the running pass can carry on.
HistoryStripModel::TaskKey HistoryStripModel::key() const {
  return {plan_.id, range_, context_.services.historyGeneration(), comparesPrevious(),
          context_.metrics.cadence() == core::SamplingCadence::visible};
}

// Safe to call on every signal: an unchanged key returns early, while a changed one retires the
// current pass and applies the load rule to the new one.
void HistoryStripModel::reconsider() {
  if (!onScreen_) return;
  const auto now = key();
  if (runningKey_ && *runningKey_ == now) return;
  runningKey_ = now;
  ++pass_;
  runLoadRule();
}

// While live metrics aren't at the visible cadence, data already loaded for this plan and range is
// kept, even if the generation or the compare flag has moved on. Returning to the visible cadence
// changes the key again, and that pass does load. A strip with nothing loaded yet loads at either
// cadence.
void HistoryStripModel::runLoadRule() {
  const auto& current = *runningKey_;
  const std::string wanted = plan_.id + " " + std::string(core::id(range_));
  // read adds a map entry for each plan metric even when it has no points, so a completed load
  // without data also counts as loaded here.
  if (!current.isShown && !loaded_.series.empty() && loadedFor_ == wanted) return;
  startLoad();
}

// Runs on the background runner and works from its arguments alone, touching no member of the
// model. Failed queries leave their part empty and the others still go ahead.
HistoryStripModel::Loaded HistoryStripModel::read(core::HistoryStore& store, const Plan& plan, core::HistoryRange range,
                                                  bool compares, core::Date now) {
  using M = core::Metric;
  const core::Date start = now - core::duration(range);
  // The store is queried by range, not by start time, so points older than the exact start are cut
  // off here.
  const auto fromStart = [start](std::vector<core::SeriesPoint> points) {
    std::erase_if(points, [start](const auto& point) { return point.at < start; });
    return points;
  };
  Loaded loaded;
  for (const auto metric : plan.metrics)
    loaded.series[metric] = fromStart(stripOrEmpty(store.series(metric, std::nullopt, range)));
  if (plan.topAppsMetric) {
    // Energy scores are shown as shares of a whole. The longer energyImpactLimit list is fetched
    // first, turned into percentages and only then shortened, so the rows shown needn't add up to
    // 100. Shortening first would inflate every share.
    const bool energy = *plan.topAppsMetric == M::energyImpact;
    auto apps = stripOrEmpty(store.topApps(*plan.topAppsMetric, range, energy ? energyImpactLimit : topAppsShown));
    if (energy) {
      apps = percentShares(apps);
      if (apps.size() > static_cast<std::size_t>(topAppsShown)) apps.resize(topAppsShown);
    }
    if (compares) {
      // The earlier period must be converted to percentages as well, or shares would be compared
      // with raw scores. It isn't shortened, so an app that ranked lower back then can still be
      // matched.
      auto previous =
          stripOrEmpty(store.topAppsBefore(*plan.topAppsMetric, range, energy ? energyImpactLimit : previousLimit));
      if (energy) previous = percentShares(previous);
      loaded.changes = core::PeriodChange::changes(apps, previous);
    }
    loaded.topApps = std::move(apps);
  }
  // The power summary goes with the battery level plan; the start is passed on so that the summary
  // can apply the same cut.
  if (!plan.metrics.empty() && plan.metrics.front() == M::batteryLevel)
    loaded.power = core::PowerSummary::read(stripOrEmpty(store.series(M::powerDraw, std::nullopt, range)), start);
  if (plan.marksThrottling)
    loaded.thermal = fromStart(stripOrEmpty(store.series(M::thermalPressure, std::nullopt, range)));
  // Notes are an optional ability of a store; one that doesn't implement NoteStore leaves them
  // empty.
  if (auto* notes = dynamic_cast<core::NoteStore*>(&store)) loaded.notes = stripOrEmpty(notes->notes(start, now));
  return loaded;
}

// Starts a read for the current pass without raising it, so a periodic refresh keeps its pass
// number. Without a store nothing is read and no refresh gets scheduled.
void HistoryStripModel::startLoad() {
  auto store = context_.services.history();
  if (!store) return;
  const auto pass = pass_;
  const bool compares = comparesPrevious();
  const auto now = context_.now;
  loadOffInterfaceThread(
      context_.services.firstRunner(), this,
      [store, plan = plan_, range = range_, compares, now] {
        auto loaded = read(*store, plan, range, compares, now());
        return std::make_pair(std::move(loaded), now());
      },
      [this, pass](std::pair<Loaded, core::Date> result) { applyLoad(pass, std::move(result.first), result.second); });
}

// Back on the model's side, stores the result as a whole, rebuilds the spoken summary and bars,
// and plans the next refresh if the metrics are at the visible cadence.
void HistoryStripModel::applyLoad(std::uint64_t pass, Loaded loaded, core::Date at) {
  if (pass != pass_) return;  // a newer task took over: a cancelled load stores nothing
  loaded_ = std::move(loaded);
  loadedFor_ = plan_.id + " " + std::string(core::id(range_));
  loadedAt_ = at;
  spokenSummary_.clear();
  if (!plan_.metrics.empty()) {
    const auto found = loaded_.series.find(plan_.metrics.front());
    const auto summary = spokenCaption(found == loaded_.series.end() ? std::vector<core::SeriesPoint>{} : found->second,
                                       plan_.metrics.front(), range_, zone());
    spokenSummary_ = summary.value_or("");
  }
  ++loadsCompleted_;
  // Forced because the points are new even though the interval is usually the same, and rebin
  // would otherwise return early.
  rebin(true);
  emit changed();
  if (runningKey_ && runningKey_->isShown) scheduleRefresh(pass);
}

// One-shot timer: each applied load sets the next one, so refreshes follow one another and never
// pile up within a pass.
void HistoryStripModel::scheduleRefresh(std::uint64_t pass) {
  if (!context_.refreshes) return;
  std::weak_ptr<bool> alive = alive_;
  QPointer<HistoryStripModel> guard(this);
  platform::ContinuousTimer::shared().after(std::chrono::seconds(static_cast<int>(refreshSeconds)),
                                            [alive, guard, pass] {
                                              // The timer callback only posts to the application
                                              // object, which outlives the strip. The guards are
                                              // tested inside the posted call, on the interface
                                              // thread, where the model is also used. A pass that
                                              // has moved on ends the chain.
                                              QMetaObject::invokeMethod(
                                                  QCoreApplication::instance(),
                                                  [alive, guard, pass] {
                                                    if (alive.expired() || !guard || pass != guard->pass_) return;
                                                    guard->startLoad();
                                                  },
                                                  Qt::QueuedConnection);
                                            });
}

bool HistoryStripModel::hasPoints() const {
  return std::any_of(loaded_.series.begin(), loaded_.series.end(),
                     [](const auto& entry) { return !entry.second.empty(); });
}

bool HistoryStripModel::comparesPrevious() const {
  return PreferenceRead::flag(context_.preferences, PreferenceKey::historyComparesPrevious, false);
}

void HistoryStripModel::setComparesPrevious(bool on) {
  if (on == comparesPrevious()) return;
  (void)context_.preferences.setBool(PreferenceKey::historyComparesPrevious, on);
}

// ---- Bars ---------------------------------------------------------------------

double HistoryStripModel::chooseInterval(double chartWidth, std::size_t metricCount, core::HistoryRange range) {
  // At least one metric is assumed, to keep the divisions below valid for an empty plan.
  const auto n = static_cast<long long>(std::max<std::size_t>(metricCount, 1));
  // The number of bars allowed per metric. An infinite width asks for a single bar; a zero,
  // negative or NaN width falls back to the cap. Otherwise the width sets the count, limited by
  // mostBars and shared between the metrics: room for 120 bars gives two metrics 60 each. A
  // positive width yields at least one.
  long long target = 0;
  if (std::isinf(chartWidth))
    target = 1;
  else if (chartWidth > 0)
    target = std::max(
        1LL, std::min(static_cast<long long>(chartWidth / pointsPerBar), static_cast<long long>(mostBars)) / n);
  else
    target = mostBars / n;
  const double length = stripRangeSeconds(range);
  // Takes the shortest step that keeps the range within the target. For 86,400 seconds and a
  // target of 100, 600 gives 144 bars and is too fine, while 900 gives 96 and is chosen.
  for (const double step : intervalLadder())
    if (length / step <= static_cast<double>(target)) return step;
  return intervalLadder().back();
}

double HistoryStripModel::chosenInterval() const { return chooseInterval(chartWidth_, plan_.metrics.size(), range_); }

void HistoryStripModel::setChartWidth(double width) {
  chartWidth_ = width;
  rebin(false);
}

// Without force this is cheap during a resize: nothing is regrouped until the width leads to
// another interval. Bars equal to the current ones are dropped without a signal.
void HistoryStripModel::rebin(bool force) {
  const double interval = chosenInterval();
  if (!force && interval == bars_.interval) return;
  const auto calendar = zone();
  Bars bars;
  bars.interval = interval;
  for (const auto& [metric, points] : loaded_.series) bars.bins[metric] = HistoryBin::bins(points, calendar, interval);
  // Bins that reach the throttled level become spans, and a bin touching or overlapping the last
  // span extends it: 0–600 and 600–1,200 become one span of 0–1,200. This relies on the bins
  // coming in order of start time.
  for (const auto& bin : HistoryBin::bins(loaded_.thermal, calendar, interval)) {
    if (bin.maximum < throttledLevel) continue;
    if (!bars.throttled.empty() && bars.throttled.back().end >= bin.start)
      bars.throttled.back().end = std::max(bars.throttled.back().end, bin.end);
    else
      bars.throttled.push_back({bin.start, bin.end});
  }
  if (bars == bars_) return;
  bars_ = std::move(bars);
  emit changed();
}

const std::vector<HistoryBin>& HistoryStripModel::mainBars() const {
  static const std::vector<HistoryBin> none;
  if (plan_.metrics.empty()) return none;
  const auto found = bars_.bins.find(plan_.metrics.front());
  return found == bars_.bins.end() ? none : found->second;
}

// The selection is kept as a moment, not a bar, so hoveredBin finds the right bar again after the
// bars have been regrouped.
void HistoryStripModel::setSelection(std::optional<core::Date> at) {
  if (at == selection_) return;
  selection_ = at;
  emit changed();
}

std::optional<HistoryBin> HistoryStripModel::hoveredBin() const {
  if (!selection_ || plan_.metrics.empty()) return std::nullopt;
  return HistoryBin::bin(*selection_, mainBars());
}

void HistoryStripModel::setPinned(std::optional<HistoryBin> bin) {
  const auto startOf = [](const std::optional<HistoryBin>& b) { return b ? std::optional(b->start) : std::nullopt; };
  // Compared before pinned_ is overwritten. A bar with the same start but other contents emits
  // changed() without pinChanged(), so its apps aren't fetched again.
  const bool startChanged = startOf(bin) != startOf(pinned_);
  if (bin == pinned_) return;
  pinned_ = std::move(bin);
  emit changed();
  if (startChanged) emit pinChanged();
}

// The pinned bar is a copy from when it was pinned. Looking up its middle in the current bars
// finds its successor after a refresh or a change of interval; if there is none, the copy still
// serves.
std::optional<HistoryBin> HistoryStripModel::pinnedBin() const {
  if (!pinned_ || plan_.metrics.empty()) return std::nullopt;
  if (auto found = HistoryBin::bin(pinned_->middle(), mainBars())) return found;
  return pinned_;
}

// Bars are told apart by their start: choosing the pinned one again releases it, another one
// replaces it. Strips without an app list ignore the call.
void HistoryStripModel::togglePin(const std::optional<HistoryBin>& bin) {
  if (!plan_.topAppsMetric || !bin) return;
  if (pinned_ && pinned_->start == bin->start)
    setPinned(std::nullopt);
  else
    setPinned(bin);
}

void HistoryStripModel::pinBusiestBar() {
  if (!plan_.topAppsMetric || plan_.metrics.empty()) return;
  const auto& bars = mainBars();
  if (bars.empty()) {
    setPinned(std::nullopt);
    return;
  }
  const HistoryBin* busiest = &bars.front();
  // Ranks by average, not by peak. The comparison is strict, so the earliest bar wins a tie.
  for (const auto& bar : bars)
    if (bar.average > busiest->average) busiest = &bar;
  setPinned(*busiest);
}

// A strip with one metric draws the peak of each bar, one with several draws averages. caption()
// follows the same rule when it leaves out the peak.
double HistoryStripModel::barValue(const HistoryBin& bin) const {
  return plan_.metrics.size() == 1 ? bin.maximum : bin.average;
}

bool HistoryStripModel::isDimmed(const HistoryBin& bin) const {
  if (!pinned_) return false;
  const auto middle = bin.middle();
  // The middle is tested against a half-open span, so a neighbour that starts exactly where the
  // pinned bar ends is dimmed.
  return middle < pinned_->start || middle >= pinned_->end;
}

// The return value tells whether the key was used. Escape with nothing pinned returns false, so
// the caller can treat it otherwise.
bool HistoryStripModel::handleKey(Key key) {
  const auto& bars = mainBars();
  if (!plan_.topAppsMetric || bars.empty()) return false;
  if (key == Key::escape) {
    if (!pinned_) return false;
    setPinned(std::nullopt);
    return true;
  }
  // Every key other than escape and right steps to the left.
  const int step = key == Key::right ? 1 : -1;
  const auto current = pinnedBin();
  // With no pin to step from, either arrow starts at the newest bar.
  if (!current) {
    setPinned(bars.back());
    return true;
  }
  const auto found =
      std::find_if(bars.begin(), bars.end(), [&](const HistoryBin& bar) { return bar.start == current->start; });
  if (found == bars.end()) {
    setPinned(bars.back());
    return true;
  }
  const auto position = (found - bars.begin()) + step;
  // At either end the pin stays where it is, but the key still counts as used.
  if (position >= 0 && position < static_cast<std::ptrdiff_t>(bars.size())) setPinned(bars[position]);
  return true;
}

// Runs on each change of pin, including its removal. The counter is raised first so that an answer
// for an earlier bar is ignored. An unset momentApps_ means loading, an empty list means loaded
// with no apps; emptyText depends on this difference.
void HistoryStripModel::loadMomentApps() {
  const auto pass = ++momentPass_;
  momentApps_.reset();
  emit changed();
  if (!pinned_ || !plan_.topAppsMetric) return;
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(context_.services.history());
  if (!daily) {
    // A store that can't total an arbitrary span gives an empty list at once, so the panel doesn't
    // stay at "Loading…".
    momentApps_ = std::vector<core::AppTotal>{};
    emit changed();
    return;
  }
  const bool energy = *plan_.topAppsMetric == core::Metric::energyImpact;
  loadOffInterfaceThread(
      context_.services.firstRunner(), this,
      [daily, metric = *plan_.topAppsMetric, bar = *pinned_, energy] {
        return stripOrEmpty(
            daily->topApps(metric, bar.start, bar.end, static_cast<int>(energy ? energyImpactLimit : topAppsShown)));
      },
      [this, pass, energy](std::vector<core::AppTotal> apps) {
        if (pass != momentPass_) return;  // the pin moved on meanwhile
        // The same steps as in read: percentages over the longer list, then the cut.
        if (energy) {
          apps = percentShares(apps);
          if (apps.size() > static_cast<std::size_t>(topAppsShown)) apps.resize(topAppsShown);
        }
        momentApps_ = std::move(apps);
        emit changed();
      });
}

// ---- Texts --------------------------------------------------------------------

std::string HistoryStripModel::timeText(core::Date at) const {
  const auto calendar = zone();
  return stripShowsDate(range_) ? HistoryDates::abbreviatedDateTime(at, calendar)
                                : HistoryDates::shortTime(at, calendar);
}

// The average is the plain mean of the point averages, not weighted by how long each point covers.
// The peak is the highest maximum, at its earliest occurrence. Without points there is no caption.
std::optional<std::string> HistoryStripModel::spokenCaption(const std::vector<core::SeriesPoint>& points,
                                                            core::Metric metric, core::HistoryRange range,
                                                            const core::LocalCalendar& zone) {
  if (points.empty()) return std::nullopt;
  const core::SeriesPoint* peak = &points.front();
  double sum = 0;
  for (const auto& point : points) {
    sum += point.average;
    if (point.maximum > peak->maximum) peak = &point;
  }
  const std::string when = stripShowsDate(range) ? HistoryDates::abbreviatedDateTime(peak->at, zone)
                                                 : HistoryDates::shortTime(peak->at, zone);
  return uiText("Average %@, peak %@ at %@", core::Formatters::metric(sum / static_cast<double>(points.size()), metric),
                core::Formatters::metric(peak->maximum, metric), when);
}

std::string HistoryStripModel::barTime(const HistoryBin& bin, core::HistoryRange range,
                                       const core::LocalCalendar& zone) {
  if (bin.seconds() >= 86'400) {
    // The end is exclusive, so one second is taken off to land on the last day covered. A bar from
    // 3 May 00:00 to 6 May 00:00 reads as 3 to 5 May, and a bar ending at the next midnight reads
    // as one date.
    const core::Date last = bin.end - std::chrono::seconds(1);
    if (zone.startOfDay(bin.start) == zone.startOfDay(last)) return HistoryDates::abbreviatedDate(bin.start, zone);
    return HistoryDates::interval(bin.start, last, zone, u"MMMd");
  }
  return stripShowsDate(range) ? HistoryDates::abbreviatedDateTime(bin.start, zone)
                               : HistoryDates::shortTime(bin.start, zone);
}

// The panel header's form of the bar time: bars shorter than a day show both start and end, where
// barTime gives just the start.
std::string HistoryStripModel::barLabel(const HistoryBin& bin, const core::LocalCalendar& zone) {
  if (bin.seconds() >= 86'400) {
    const core::Date last = bin.end - std::chrono::seconds(1);
    if (zone.startOfDay(bin.start) == zone.startOfDay(last)) return HistoryDates::skeleton(bin.start, zone, u"MMMd");
    return HistoryDates::interval(bin.start, last, zone, u"MMMd");
  }
  return HistoryDates::interval(bin.start, bin.end, zone, u"EEEjm");
}

std::string HistoryStripModel::powerLine(const core::PowerSummary& power, core::HistoryRange range,
                                         const core::LocalCalendar& zone) {
  const auto average = core::Formatters::power(power.averageMW);
  const auto peak = core::Formatters::power(power.peakMW);
  if (!power.since) return uiText("Average %@ · peak %@", average, peak);
  const std::string when = stripShowsDate(range) ? HistoryDates::abbreviatedDateTime(*power.since, zone)
                                                 : HistoryDates::shortTime(*power.since, zone);
  return uiText("Since %@: average %@ · peak %@", when, average, peak);
}

std::string HistoryStripModel::captionHelp(std::optional<core::Metric> metric) {
  using M = core::Metric;
  if (!metric) return {};
  switch (*metric) {
    case M::energy:
      return uiText("Power all apps draw together, as Ombrelith estimates it.");
    case M::diskRead:
    case M::diskWrite:
      return uiText(
          "How much is read from or written to disk each second, in bytes (B/s). 1 MB is 1,000 kB, as Files counts.");
    case M::netIn:
    case M::netOut:
      return uiText(
          "In bytes per second (B/s), like file sizes. Internet speeds are usually given in bits per second (bps): "
          "8 bits make a byte, so 100 Mbps is about 12.5 MB/s.");
    case M::energyImpact:
      return uiText(
          "Energy score is Ombrelith's estimate of how much power an app draws, from its processor, wakeups, disk and "
          "GPU use. It has no unit: higher means more "
          "battery drain.");
    case M::powerDraw:
      return uiText(
          "What your whole computer is using right now, display included. Plugged in, it comes from the charger; "
          "otherwise from the battery. Watts (W) measure power: 1 W is 1,000 milliwatts (mW).");
    default:
      return {};
  }
}

const std::string& HistoryStripModel::powerHelp() {
  static const std::string text = uiText(
      "What your whole computer drew over this range, display included, in watts (W): the average, and the highest "
      "reading. Plugged in, it comes from the charger; otherwise from the battery.");
  return text;
}

std::string HistoryStripModel::caption() const {
  if (plan_.metrics.empty()) return core::label(range_);
  const auto& bars = mainBars();
  if (bars.empty()) return core::label(range_);
  const auto metric = plan_.metrics.front();
  const auto hovered = hoveredBin();
  // Without a hovered bar, the battery level strip sums up what was used and charged over all
  // loaded points; hovering switches to the bar's own reading.
  if (metric == core::Metric::batteryLevel && !hovered) {
    const auto found = loaded_.series.find(core::Metric::batteryLevel);
    const auto& points = found == loaded_.series.end() ? std::vector<core::SeriesPoint>{} : found->second;
    const auto flow = core::BatteryFlow::totals(points);
    const auto used = core::Formatters::percent(flow.used, 0);
    const auto charged = core::Formatters::percent(flow.charged, 0);
    const core::Date rangeStart = loadedAt_ - core::duration(range_);
    // When the first point lies more than 30 minutes after the start of the range, the text names
    // the time the data begins instead of the whole range. With a start of 08:00, a first point at
    // 08:40 gives "Since", one at 08:20 doesn't.
    if (!points.empty() && core::referenceSeconds(points.front().at) - core::referenceSeconds(rangeStart) > 1'800)
      return uiText("Since %@: used %@, charged %@", timeText(points.front().at), used, charged);
    return uiText("Used %@, charged %@ · %@", used, charged, core::label(range_));
  }
  // The hovered bar comes first, then the pinned one, then the newest.
  const HistoryBin bar = hovered ? *hovered : pinnedBin().value_or(bars.back());
  const auto average = core::Formatters::metric(bar.average, metric);
  const auto peak = core::Formatters::metric(bar.maximum, metric);
  const auto when = barTime(bar, range_, zone());
  // Bars of several metrics stand for their averages, and the axis is
  // scaled to those: the highest reading of the bar (a burst of a second)
  // can lie far above the axis's top, so the caption gives what the bar
  // shows.
  if (plan_.metrics.size() > 1) return uiText("Average %@ · %@", average, when);
  if (metric == core::Metric::energyImpact) return uiText("Energy score %@ · peak %@ · %@", average, peak, when);
  return uiText("%@ · peak %@ · %@", average, peak, when);
}

std::string HistoryStripModel::accessibleLabel() const {
  return uiText("%@ history, %@", plan_.title, core::label(range_));
}

// ---- Top apps panel -------------------------------------------------------------

std::vector<core::AppTotal> HistoryStripModel::shownApps() const {
  if (!pinned_) return loaded_.topApps;
  // While the pinned bar's apps are loading the list is empty rather than showing the whole
  // range's apps under that bar's header.
  return momentApps_.value_or(std::vector<core::AppTotal>{});
}

std::string HistoryStripModel::panelHeader() const {
  if (const auto bar = pinnedBin()) return uiText("Top apps · %@", barLabel(*bar, zone()));
  return uiText("Top apps · %@", core::label(range_));
}

// Shown when a comparison is wanted and there are apps, but no changes were found to put beside
// them. A pinned bar has no comparison.
bool HistoryStripModel::showsCompareNote() const {
  return !pinned_ && comparesPrevious() && loaded_.changes.empty() && !loaded_.topApps.empty();
}

std::string HistoryStripModel::emptyText() const {
  if (!shownApps().empty()) return {};
  if (pinned_ && !momentApps_) return uiText("Loading…");
  return uiText("None yet");
}

// For energy impact the totals have already become shares in percent, so they need the percent
// format, not the metric's own.
std::string HistoryStripModel::rowValue(const core::AppTotal& total) const {
  if (!plan_.topAppsMetric) return {};
  if (*plan_.topAppsMetric == core::Metric::energyImpact) return core::Formatters::percent(total.value, 0);
  return core::Formatters::metric(total.value, *plan_.topAppsMetric);
}

// No value means that no comparison applies; an empty label means that one does but nothing is
// known for this app. The flag tells whether the change is an increase.
std::optional<std::pair<std::string, bool>> HistoryStripModel::rowChange(const std::string& appID) const {
  if (pinned_ || !comparesPrevious()) return std::nullopt;
  const auto found = loaded_.changes.find(appID);
  if (found == loaded_.changes.end()) return std::pair<std::string, bool>{"", false};
  return std::pair<std::string, bool>{found->second.label(), found->second.isIncrease()};
}

void HistoryStripModel::openAppHistory(const core::AppIdentity& app) { context_.appHistory.show(app); }

}  // namespace ombrelith::ui

/*
 * Builds the reading shown in the menu bar from a snapshot: a text for each wanted metric, a short
 * graph where a tab has one, and the strain. A figure carries bands beside its text, the numbers
 * behind it with their units. menuBarFigureChanged() compares two readings by these bands, so a
 * caller can pass over changes too small to be worth a redraw. The functions work on their
 * arguments and keep no state besides one shared empty reading.
 */
#include "UI/Shared/Live/MenuBarReading.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace ombrelith::ui {

namespace {

constexpr const char* menuBarDash = "\u2013";

MenuBarFigure::Band::Unit menuBarBandUnit(MenuBarMetric metric) {
  switch (metric) {
    case MenuBarMetric::network:
      return MenuBarFigure::Band::Unit::rate;
    case MenuBarMetric::temperature:
      return MenuBarFigure::Band::Unit::degrees;
    default:
      return MenuBarFigure::Band::Unit::points;
  }
}

// Temperature has no tab with a sparkline, so it gets a text but no graph.
std::optional<MetricTab> menuBarGraphTab(MenuBarMetric metric) {
  switch (metric) {
    case MenuBarMetric::cpu:
      return MetricTab::cpu;
    case MenuBarMetric::gpu:
      return MetricTab::gpu;
    case MenuBarMetric::memory:
      return MetricTab::memory;
    case MenuBarMetric::network:
      return MetricTab::network;
    case MenuBarMetric::battery:
      return MetricTab::battery;
    case MenuBarMetric::temperature:
      break;
  }
  return std::nullopt;
}

double menuBarMemoryPercent(const core::MemoryStats& memory) {
  if (memory.totalBytes == 0) return 0;
  return static_cast<double>(memory.usedBytes) / static_cast<double>(memory.totalBytes) * 100;
}

// How far a value may move and still count as close. Rates, times and power scale with the shown
// value above a floor: 100,000 bytes per second allows 25,000, while 20,000 allows the floor of
// 10,000; 7,200 seconds allow 720.
double menuBarTolerance(MenuBarFigure::Band::Unit unit, double shown) {
  using Unit = MenuBarFigure::Band::Unit;
  switch (unit) {
    case Unit::points:
    case Unit::degrees:
      return 2;
    case Unit::rate:
      return std::max(10'000.0, shown * 0.25);
    case Unit::seconds:
      return std::max(600.0, shown * 0.1);
    case Unit::watts:
      return std::max(1.0, shown * 0.1);
  }
  return 0;
}

MenuBarFigure menuBarFigureFor(MenuBarMetric metric, const core::Snapshot& snapshot, const FigureChoices& choices,
                               core::TemperatureUnit unit) {
  const auto& system = snapshot.system;
  switch (metric) {
    case MenuBarMetric::cpu:
      return MenuBarFigure::gauge(metric, system.cpu.totalPercent);
    case MenuBarMetric::gpu:
      return MenuBarFigure::gauge(metric, system.gpu ? std::optional(system.gpu->utilizationPercent) : std::nullopt);
    case MenuBarMetric::memory: {
      const double percent = menuBarMemoryPercent(system.memory);
      switch (choices.memory) {
        case MemoryFigure::used:
          // The text is an amount of memory but the band is its percentage, so a change is judged
          // against the same two points as the percentage figure.
          return {core::Formatters::memory(static_cast<double>(system.memory.usedBytes)),
                  {},
                  {{MenuBarFigure::Band::Unit::points, percent}}};
        case MemoryFigure::pressure:
          // A word has no number behind it. Without a band it is never close to another, so a
          // different word counts as a change.
          return {core::title(system.memory.status()), {}, {}};
        case MemoryFigure::automatic:
        case MemoryFigure::percent:
          break;
      }
      return MenuBarFigure::gauge(metric, percent);
    }
    case MenuBarMetric::network:
      return MenuBarFigure::network(choices.network, system.network.inBPS, system.network.outBPS);
    case MenuBarMetric::temperature:
      return MenuBarFigure::gauge(metric, celsius(choices.temperature, system.sensors), unit);
    case MenuBarMetric::battery:
      break;
  }
  return MenuBarFigure::battery(system.battery, choices.battery);
}

}  // namespace

// A missing sensor reading gives no value. The hottest choice looks through all the temperatures
// and ignores those that are not finite; if none is left, the result is empty too.
std::optional<double> celsius(TemperatureFigure choice, const std::optional<core::SensorStats>& sensors) {
  if (!sensors) return std::nullopt;
  switch (choice) {
    case TemperatureFigure::automatic:
    case TemperatureFigure::cpu:
      return sensors->temperature("cpu");
    case TemperatureFigure::gpu:
      return sensors->temperature("gpu");
    case TemperatureFigure::hottest:
      break;
  }
  std::optional<double> hottest;
  for (const auto& reading : sensors->temperatures)
    if (std::isfinite(reading.celsius) && (!hottest || reading.celsius > *hottest)) hottest = reading.celsius;
  return hottest;
}

MenuBarFigure MenuBarFigure::dash() { return {menuBarDash, {}, {}}; }

// Missing, infinite and NaN values become a dash without bands, so the formatters get only finite
// numbers.
MenuBarFigure MenuBarFigure::gauge(MenuBarMetric metric, std::optional<double> value, core::TemperatureUnit unit) {
  if (!value || !std::isfinite(*value)) return dash();
  MenuBarFigure figure;
  switch (metric) {
    case MenuBarMetric::network:
      figure.text = core::Formatters::rate(*value);
      break;
    case MenuBarMetric::temperature:
      figure.text = core::Formatters::temperature(*value, {}, unit);
      break;
    default:
      // Only the text is clamped: a value of 103 reads as 100 percent, while its band keeps 103.
      figure.text = core::Formatters::percent(std::clamp(*value, 0.0, 100.0), 0);
      break;
  }
  figure.band = {{menuBarBandUnit(metric), *value}};
  return figure;
}

MenuBarFigure MenuBarFigure::network(NetworkFigure choice, double inBPS, double outBPS) {
  using Unit = Band::Unit;
  switch (choice) {
    case NetworkFigure::automatic:
      return gauge(MenuBarMetric::network, inBPS + outBPS);
    case NetworkFigure::both: {
      auto down = core::Formatters::download(inBPS, true);
      auto up = core::Formatters::upload(outBPS, true);
      // The two parts are also given singly beside the joined text, and their bands are in the
      // order download, upload, which bandsClose() relies on when it compares by position.
      return {down + " " + up, {down, up}, {{Unit::rate, inBPS}, {Unit::rate, outBPS}}};
    }
    case NetworkFigure::download:
      return {core::Formatters::download(inBPS, true), {}, {{Unit::rate, inBPS}}};
    case NetworkFigure::upload:
      break;
  }
  return {core::Formatters::upload(outBPS, true), {}, {{Unit::rate, outBPS}}};
}

MenuBarFigure MenuBarFigure::battery(const std::optional<core::BatteryStats>& battery, BatteryFigure choice) {
  if (!battery) return dash();
  using Unit = Band::Unit;
  const bool onBattery = battery->source == core::BatteryStats::PowerSource::battery;
  std::vector<Band> timeBand;
  // A time band exists only on battery power with an estimate. Without it the time text stands
  // alone, and a different text counts as a change.
  if (onBattery && battery->timeRemaining)
    timeBand.push_back(
        {Unit::seconds,
         static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(*battery->timeRemaining).count())});
  switch (choice) {
    case BatteryFigure::automatic:
    case BatteryFigure::percent:
      return gauge(MenuBarMetric::battery, battery->percent);
    case BatteryFigure::timeLeft:
      return {core::Formatters::batteryTime(*battery), {}, timeBand};
    case BatteryFigure::percentAndTime: {
      auto figure = gauge(MenuBarMetric::battery, battery->percent);
      figure.text += " \u00b7 " + core::Formatters::batteryTime(*battery);
      // The percentage band stays first and the time follows. When an estimate appears or goes,
      // the number of bands differs, so the figure is not taken as close.
      figure.band.insert(figure.band.end(), timeBand.begin(), timeBand.end());
      return figure;
    }
    case BatteryFigure::power:
      break;
  }
  std::vector<Band> watts;
  // As with the time, the number counts only while running on the battery; otherwise the text has
  // no band.
  if (onBattery && battery->powerDrawWatts) watts.push_back({Unit::watts, *battery->powerDrawWatts});
  return {core::Formatters::batteryPower(*battery), {}, watts};
}

// True only if both lists have the same units in the same order and each value moved less than its
// tolerance. The tolerance comes from the shown value, so swapping the arguments can change the
// result.
bool MenuBarFigure::bandsClose(const std::vector<Band>& shown, const std::vector<Band>& next) {
  if (next.empty() || next.size() != shown.size()) return false;
  for (std::size_t i = 0; i < next.size(); ++i) {
    if (shown[i].unit != next[i].unit) return false;
    // NaN fails the comparison, so it is never close; so does an infinite gap.
    const double gap = std::abs(next[i].value - shown[i].value);
    // The limit itself is too far: from 40 percent, 41.9 is close and 42 is not.
    if (!(gap < menuBarTolerance(shown[i].unit, shown[i].value))) return false;
  }
  return true;
}

std::string MenuBarReading::text(MenuBarMetric metric) const {
  const auto& shown = figure(metric);
  return shown ? shown->text : std::string(menuBarDash);
}

// One reading shared by all callers, made on first use, so having nothing to show needs no null
// pointer.
const std::shared_ptr<const MenuBarReading>& MenuBarReading::empty() {
  static const auto reading = std::make_shared<const MenuBarReading>();
  return reading;
}

MenuBarReading makeMenuBarReading(const core::Snapshot& snapshot, std::optional<core::StrainReason> strain,
                                  const MenuBarReadingInputs& inputs) {
  MenuBarReading reading;
  for (const auto& metric : core::EnumCases<MenuBarMetric>::values) {
    const auto m = metric.first;
    // An unset list takes in all metrics. One that is left out keeps neither figure nor graph,
    // which text() shows as a dash.
    if (inputs.metrics && std::ranges::find(*inputs.metrics, m) == inputs.metrics->end()) continue;
    // The enum's value is the position in both arrays, so its values must stay within their size.
    const auto index = static_cast<std::size_t>(m);
    reading.figures[index] = menuBarFigureFor(m, snapshot, inputs.choices, inputs.temperatureUnit);
    const auto tab = menuBarGraphTab(m);
    if (!tab) continue;
    // Made before the points are looked up: a metric with a tab but no points yet has an empty
    // graph, which differs from having none.
    auto& graph = reading.graph[index].emplace();
    const auto found = inputs.sparklines.find(*tab);
    if (found == inputs.sparklines.end()) continue;
    const auto& points = found->second;
    // Only the newest points are taken. With 60 held and a limit of 20, were those the numbers,
    // copying would start at index 40.
    const auto start = points.size() > menuBarGraphPoints ? points.size() - menuBarGraphPoints : 0;
    graph.reserve(points.size() - start);
    for (auto i = start; i < points.size(); ++i) graph.push_back(points[i].value);
  }
  reading.strain = strain;
  return reading;
}

// A figure appearing or going is a change. An equal text is not, however far the value behind it
// moved, since nothing different would be seen; only for differing texts do the bands decide.
bool menuBarFigureChanged(MenuBarMetric metric, const MenuBarReading& shown, const MenuBarReading& next) {
  const auto& before = shown.figure(metric);
  const auto& after = next.figure(metric);
  if (!before && !after) return false;
  if (!before || !after) return true;
  if (before->text == after->text) return false;
  return !MenuBarFigure::bandsClose(before->band, after->band);
}

}  // namespace ombrelith::ui

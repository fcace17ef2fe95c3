#pragma once

// What the menu-bar item draws: for each metric the figure text, the recent
// values for the graph look and the strain to warn about. Each figure keeps
// the raw numbers behind its text (its band), so a text that changes only
// because a value wobbles (12 % to 13 %) does not redraw the menu bar.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Snapshot.h"
#include "Core/Slowdown/Strain.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Shared/Live/SettingsChoices.h"

namespace ombrelith::ui {

struct MenuBarFigure {
  // One raw value behind a figure, in its unit.
  struct Band {
    enum class Unit { points, degrees, rate, seconds, watts };
    Unit unit = Unit::points;
    double value = 0;
    friend bool operator==(const Band&, const Band&) = default;
  };

  std::string text;
  std::vector<std::string> lines;  // the figure over two lines; empty unless shown that way
  std::vector<Band> band;
  friend bool operator==(const MenuBarFigure&, const MenuBarFigure&) = default;

  // "–" with no lines and no band: a metric without a value.
  static MenuBarFigure dash();
  // One value shown as a percent (clamped to 0-100 in the text only), a rate
  // or a temperature, by metric; the dash when absent or not finite.
  static MenuBarFigure gauge(MenuBarMetric metric, std::optional<double> value,
                             core::TemperatureUnit unit = core::TemperatureUnit::automatic);
  static MenuBarFigure network(NetworkFigure choice, double inBPS, double outBPS);
  static MenuBarFigure battery(const std::optional<core::BatteryStats>& battery, BatteryFigure choice);
  // Whether the new band stays within the tolerance of the band on screen.
  static bool bandsClose(const std::vector<Band>& shown, const std::vector<Band>& next);
};
OMBRELITH_RECORD(MenuBarFigure::Band, unit, value);
OMBRELITH_RECORD(MenuBarFigure, text, lines, band);

inline constexpr std::size_t menuBarMetricCount = 6;
inline constexpr std::size_t menuBarGraphPoints = 14;

struct MenuBarReading {
  // Indexed by MenuBarMetric; absent where the metric was not computed.
  std::array<std::optional<MenuBarFigure>, menuBarMetricCount> figures;
  // The last values of the metric's sparkline, oldest first, at most 14.
  std::array<std::optional<std::vector<double>>, menuBarMetricCount> graph;
  std::optional<core::StrainReason> strain;
  friend bool operator==(const MenuBarReading&, const MenuBarReading&) = default;

  const std::optional<MenuBarFigure>& figure(MenuBarMetric metric) const {
    return figures[static_cast<std::size_t>(metric)];
  }
  const std::optional<std::vector<double>>& graphOf(MenuBarMetric metric) const {
    return graph[static_cast<std::size_t>(metric)];
  }
  // The figure's text, or "–" when the reading has none for the metric.
  std::string text(MenuBarMetric metric) const;

  // The one reading with nothing in it, shared by every live model.
  static const std::shared_ptr<const MenuBarReading>& empty();
};
OMBRELITH_RECORD(MenuBarReading, figures, graph, strain);

// What a reading is made from, besides the snapshot and the strain.
struct MenuBarReadingInputs {
  const std::optional<std::vector<MenuBarMetric>>& metrics;  // none: every metric
  const FigureChoices& choices;
  const Sparklines& sparklines;
  core::TemperatureUnit temperatureUnit = core::TemperatureUnit::automatic;
};

MenuBarReading makeMenuBarReading(const core::Snapshot& snapshot, std::optional<core::StrainReason> strain,
                                  const MenuBarReadingInputs& inputs);

// Whether one metric's figure differs enough between the reading on screen
// and a new one to be worth a redraw.
bool menuBarFigureChanged(MenuBarMetric metric, const MenuBarReading& shown, const MenuBarReading& next);

}  // namespace ombrelith::ui

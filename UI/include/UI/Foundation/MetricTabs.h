#pragma once

// What the six metric tabs (MetricTab, with their colours in Tokens.h) are
// besides their colours: the main window's metric pages, the menu-bar window's
// tabs and the keys of the live sparklines.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Snapshot.h"
#include "UI/Foundation/Tokens.h"  // MetricTab, in tab order

namespace ombrelith::ui {

namespace MetricTabs {
inline constexpr const auto& all = allMetricTabs;
// The tab's raw name; none for any other text (names are lower case).
std::optional<MetricTab> fromName(std::string_view name);
std::string_view name(MetricTab tab);
// The title regardless of the battery ("Battery").
const std::string& title(MetricTab tab);
// A machine without a battery shows its battery tab as "Energy".
const std::string& title(MetricTab tab, bool hasBattery);
std::string_view symbol(MetricTab tab, bool hasBattery);
// The metric the tab's app list and history strip rank by.
core::Metric metric(MetricTab tab);
// Whether the tab's sparkline runs from 0 to 100 rather than to its data.
bool hasPercentScale(MetricTab tab);
// The status the headline shows; none where the tab has nothing to judge.
std::optional<core::MetricStatus> status(MetricTab tab, const core::Snapshot& snapshot);
}  // namespace MetricTabs

// One point of a sparkline; ids are unique across tabs for the whole run.
struct SparklinePoint {
  std::int64_t id = 0;
  core::Date at;
  double value = 0;
  friend bool operator==(const SparklinePoint&, const SparklinePoint&) = default;
};
OMBRELITH_RECORD(SparklinePoint, id, at, value);

// Recent values per tab, oldest first. A tab without a list has had no value.
using Sparklines = std::map<MetricTab, std::vector<SparklinePoint>>;

}  // namespace ombrelith::ui

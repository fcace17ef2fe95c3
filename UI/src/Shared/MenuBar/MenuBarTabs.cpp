/*
 * Keeps the order of the overview's rows and sections as a plain value, turns it into JSON text
 * and back, and builds the texts shown for rows and apps. Reading a stored layout repairs it, so
 * rows and sections come out complete and without duplicates. The moving methods return a changed
 * copy and leave the layout they are called on as it was. Row, tab, metric tab and sidebar item
 * are linked by the name of their enumerators, so a renamed one breaks its link. The total from
 * shareTotal decides how appValueText writes a value.
 */
#include "UI/Shared/MenuBar/MenuBarTabs.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/MetricTabs.h"

namespace ombrelith::ui {

namespace {

// Keeps the first of each known entry, then puts every missing one back
// just after the nearest earlier one in declaration order (first when none).
template <class T, std::size_t N>
std::vector<T> completedCompactOrder(const std::vector<T>& stored, const std::array<T, N>& all) {
  // With declaration order figures, busiest, today and a stored list of today, figures, today, the
  // repeat is dropped, busiest goes back just after figures, and the result is today, figures,
  // busiest.
  std::vector<T> order;
  for (const T each : stored)
    if (std::find(order.begin(), order.end(), each) == order.end()) order.push_back(each);
  for (std::size_t i = 0; i < N; ++i) {
    if (std::find(order.begin(), order.end(), all[i]) != order.end()) continue;
    auto at = order.begin();
    // The test comes before the decrement, so the unsigned index never wraps, and for the first
    // entry the body does not run and the insert position stays at the front.
    for (std::size_t j = i; j-- > 0;) {
      if (auto found = std::find(order.begin(), order.end(), all[j]); found != order.end()) {
        at = found + 1;
        break;
      }
    }
    // An entry put back here can anchor the next missing one, so an empty stored list yields the
    // whole declaration order.
    order.insert(at, all[i]);
  }
  return order;
}

template <class T>
std::vector<T> compactNamesFrom(const nlohmann::json& value) {
  // Names that match no enumerator are dropped rather than failing the list, so one unknown name
  // does not cost the rest of the stored order.
  std::vector<T> items;
  if (!value.is_array()) return items;
  for (const auto& each : value)
    if (each.is_string())
      if (auto item = core::fromString<T>(each.get<std::string>())) items.push_back(*item);
  return items;
}

// This order decides where a section missing from a stored layout returns. A section not listed
// here would not be put back at all.
constexpr std::array<CompactSection, 3> allCompactSections{CompactSection::figures, CompactSection::busiest,
                                                           CompactSection::today};

}  // namespace

// ---- Tabs, rows and sections ---------------------------------------------

namespace CompactTabs {

std::optional<MetricTab> metricTab(CompactTab tab) { return MetricTabs::fromName(core::toString(tab)); }

// A tab without a metric is either the overview or, by elimination, projects; a further tab of
// that kind needs its own case here and in symbol.
std::string title(CompactTab tab, bool hasBattery) {
  if (const auto metric = metricTab(tab)) return MetricTabs::title(*metric, hasBattery);
  return tab == CompactTab::overview ? uiText("Overview") : ui::title(SidebarItem::projects);
}

std::string_view symbol(CompactTab tab, bool hasBattery) {
  if (const auto metric = metricTab(tab)) return MetricTabs::symbol(*metric, hasBattery);
  return tab == CompactTab::overview ? "square.grid.2x2" : "hammer";
}

SidebarItem sidebarItem(CompactTab tab) {
  // A tab whose name matches no sidebar item leads to the overview.
  return core::fromString<SidebarItem>(core::toString(tab)).value_or(SidebarItem::overview);
}

}  // namespace CompactTabs

namespace OverviewRows {

// Uptime and temperature have no tab to open, so callers must handle these two before reading the
// result.
std::optional<CompactTab> tab(OverviewRow row) {
  if (row == OverviewRow::uptime || row == OverviewRow::temperature) return std::nullopt;
  return core::fromString<CompactTab>(core::toString(row));
}

std::string_view symbol(OverviewRow row) {
  if (row == OverviewRow::uptime) return "clock";
  if (row == OverviewRow::temperature) return "thermometer.medium";
  // Both optionals are read unchecked: each row besides the two above must share its name with a
  // tab that has a metric.
  return MetricTabs::symbol(*CompactTabs::metricTab(*tab(row)), true);
}

}  // namespace OverviewRows

std::string CompactSections::title(CompactSection section) {
  switch (section) {
    case CompactSection::figures:
      return uiText("Figures");
    case CompactSection::busiest:
      return uiText("Busiest right now");
    case CompactSection::today:
      return uiText("Today so far");
  }
  return {};
}

// ---- Layout ----------------------------------------------------------------

CompactLayout CompactLayout::fromText(std::string_view text) {
  // With exceptions turned off, malformed text comes back as a discarded value, which the next
  // line turns into the default layout.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return {};
  // All three lists must be there, each of texts only; anything else is not
  // a stored layout, and the defaults stand.
  for (const char* key : {"hiddenSections", "rows", "sections"}) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_array()) return {};
    for (const auto& each : *found)
      if (!each.is_string()) return {};
  }
  CompactLayout layout;
  // Empty lists are valid and give the declaration order.
  layout.rows =
      completedCompactOrder(compactNamesFrom<OverviewRow>(json.value("rows", nlohmann::json())), OverviewRows::all);
  layout.sections = completedCompactOrder(compactNamesFrom<CompactSection>(json.value("sections", nlohmann::json())),
                                          allCompactSections);
  // Hidden names are not completed, so a section that the stored text does not mention is put back
  // as visible.
  for (const auto section : compactNamesFrom<CompactSection>(json.value("hiddenSections", nlohmann::json())))
    layout.hiddenSections.insert(section);
  return layout;
}

// Writes all three lists even when empty, because fromText refuses a text that lacks one.
std::string CompactLayout::text() const {
  nlohmann::json json = nlohmann::json::object();  // keys sorted
  auto& rowNames = json["rows"] = nlohmann::json::array();
  for (const auto row : rows) rowNames.push_back(std::string(core::toString(row)));
  auto& sectionNames = json["sections"] = nlohmann::json::array();
  for (const auto section : sections) sectionNames.push_back(std::string(core::toString(section)));
  std::vector<std::string> hiddenNames;
  for (const auto section : hiddenSections) hiddenNames.emplace_back(core::toString(section));
  // Sorting by name makes the text independent of the set's own order, so equal layouts give equal
  // texts.
  std::sort(hiddenNames.begin(), hiddenNames.end());
  json["hiddenSections"] = hiddenNames;
  return json.dump();
}

// Hiding a section does not take it out of the order, so it reappears in its old place when shown
// again.
std::vector<CompactSection> CompactLayout::visibleSections() const {
  std::vector<CompactSection> shown;
  for (const auto section : sections)
    if (!hiddenSections.contains(section)) shown.push_back(section);
  return shown;
}

namespace {
// Exchanges the item with the one offset places away: with figures, busiest, today, moving busiest
// by -1 gives busiest, figures, today. An absent item or a target beyond either end changes
// nothing, so the moving methods then return an equal copy.
template <class T>
bool swapCompactNeighbour(std::vector<T>& items, T item, int offset) {
  const auto at = std::find(items.begin(), items.end(), item);
  if (at == items.end()) return false;
  const auto index = static_cast<std::ptrdiff_t>(at - items.begin()) + offset;
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(items.size())) return false;
  std::iter_swap(at, items.begin() + index);
  return true;
}
}  // namespace

CompactLayout CompactLayout::moving(CompactSection section, int offset) const {
  CompactLayout moved = *this;
  swapCompactNeighbour(moved.sections, section, offset);
  return moved;
}

CompactLayout CompactLayout::moving(OverviewRow row, int offset) const {
  CompactLayout moved = *this;
  swapCompactNeighbour(moved.rows, row, offset);
  return moved;
}

// The index counts displayed rows without the moved one, while the layout also holds rows not
// displayed. With rows battery, uptime, temperature and only battery and temperature displayed,
// moving battery to index 1 leaves temperature as the sole other row; the index is past it, so
// battery goes after it: uptime, temperature, battery.
CompactLayout CompactLayout::moving(OverviewRow row, std::size_t index,
                                    const std::vector<OverviewRow>& displayed) const {
  CompactLayout moved = *this;
  // Removed before any position is looked up, so the row cannot end up in the list twice.
  std::erase(moved.rows, row);
  std::vector<OverviewRow> others;
  for (const auto each : displayed)
    if (each != row) others.push_back(each);
  // Before the displayed row at the index; else after the last displayed
  // row; else at the end (a displayed row missing from the layout counts as
  // not there).
  if (index < others.size()) {
    if (auto at = std::find(moved.rows.begin(), moved.rows.end(), others[index]); at != moved.rows.end()) {
      moved.rows.insert(at, row);
      return moved;
    }
  }
  if (!others.empty()) {
    if (auto at = std::find(moved.rows.begin(), moved.rows.end(), others.back()); at != moved.rows.end()) {
      moved.rows.insert(at + 1, row);
      return moved;
    }
  }
  moved.rows.push_back(row);
  return moved;
}

CompactLayout CompactLayout::movingToTop(OverviewRow row) const {
  CompactLayout moved = *this;
  std::erase(moved.rows, row);
  moved.rows.insert(moved.rows.begin(), row);
  return moved;
}

// ---- Values ----------------------------------------------------------------

namespace MenuBarTabs {

// Follows the layout's row order and leaves out rows without a value to show: temperature when no
// reading is found, battery when there is none.
std::vector<std::pair<OverviewRow, std::string>> rowValues(const core::Snapshot& snapshot, const CompactLayout& layout,
                                                           const std::set<OverviewRow>& hidden,
                                                           const FigureChoices& choices, bool hasBattery) {
  std::vector<std::pair<OverviewRow, std::string>> values;
  for (const auto row : layout.rows) {
    if (hidden.contains(row)) continue;
    switch (row) {
      case OverviewRow::uptime:
        values.emplace_back(row, core::Formatters::duration(snapshot.system.uptime));
        break;
      case OverviewRow::temperature:
        if (const auto celsius = ui::celsius(choices.temperature, snapshot.system.sensors))
          values.emplace_back(row, core::Formatters::temperature(*celsius, {}, core::currentTemperatureUnit()));
        break;
      default: {
        // Leaves the switch, not the loop, so the next row still gets its turn.
        if (row == OverviewRow::battery && !hasBattery) break;
        const auto metric = CompactTabs::metricTab(*OverviewRows::tab(row));
        values.emplace_back(row, MetricFigures::compactHeadline(*metric, snapshot, choices));
      }
    }
  }
  return values;
}

core::Metric appMetric(MetricTab tab) { return MetricTabs::metric(tab); }

// Energy impact is the one metric shown as a share. Apps without a figure count as 0, and a sum of
// 0 is still returned, which keeps appValueText on percentages.
std::optional<double> shareTotal(const core::Snapshot& snapshot, core::Metric metric) {
  if (metric != core::Metric::energyImpact) return std::nullopt;
  double total = 0;
  for (const auto& app : snapshot.apps) total += app.energyImpact.value_or(0);
  return total;
}

std::string appValueText(std::optional<double> value, core::Metric metric, std::optional<double> total) {
  if (!total) return core::Formatters::metric(value, metric);
  // In share mode a missing or non-finite value shows a dash, so it is not mistaken for a true 0.
  if (!value || !std::isfinite(*value)) return "\u2013";
  // A value of 30 in a total of 120 gives 25. A total that is zero, negative or not finite gives 0
  // instead of a division by it.
  const double share = *total > 0 && std::isfinite(*total) ? *value / *total * 100 : 0;
  return core::Formatters::percent(share, 0);
}

}  // namespace MenuBarTabs

}  // namespace ombrelith::ui

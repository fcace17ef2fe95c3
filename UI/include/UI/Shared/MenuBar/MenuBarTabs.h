#pragma once

// What the tray window's tabs show, decided without drawing: the eight
// tabs, the overview's rows and sections with their stored layout, the row
// values from a snapshot and the top-apps rows. The views in
// MenuBarTabsViews.h only lay these out.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/EnumText.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Snapshot.h"
#include "UI/Foundation/FigureChoices.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

enum class CompactTab { overview, cpu, gpu, memory, disk, network, battery, projects };
// OverviewRow, the overview's rows, is declared with the figure choices.
enum class CompactSection { figures, busiest, today };

namespace CompactTabs {
inline constexpr std::array<CompactTab, 8> all{CompactTab::overview, CompactTab::cpu,     CompactTab::gpu,
                                               CompactTab::memory,   CompactTab::disk,    CompactTab::network,
                                               CompactTab::battery,  CompactTab::projects};
std::string title(CompactTab tab, bool hasBattery);
std::string_view symbol(CompactTab tab, bool hasBattery);
SidebarItem sidebarItem(CompactTab tab);
std::optional<MetricTab> metricTab(CompactTab tab);
}  // namespace CompactTabs

namespace OverviewRows {
inline constexpr std::array<OverviewRow, 8> all{OverviewRow::uptime,  OverviewRow::cpu,        OverviewRow::gpu,
                                                OverviewRow::memory,  OverviewRow::disk,       OverviewRow::network,
                                                OverviewRow::battery, OverviewRow::temperature};
// Titles and the stored hidden rows: `overviewRowTitle`, `hiddenOverviewRows`
// and `hiddenOverviewRowsText` beside the row list in FigureChoices.h.
std::string_view symbol(OverviewRow row);
// The window tab a row opens; none for uptime and temperature.
std::optional<CompactTab> tab(OverviewRow row);
}  // namespace OverviewRows

namespace CompactSections {
std::string title(CompactSection section);
}

// The user's arrangement of the overview: every row and every section
// exactly once, in the user's order, and the sections they hid.
struct CompactLayout {
  std::vector<OverviewRow> rows{OverviewRows::all.begin(), OverviewRows::all.end()};
  std::vector<CompactSection> sections{CompactSection::figures, CompactSection::busiest, CompactSection::today};
  std::set<CompactSection> hiddenSections;
  friend bool operator==(const CompactLayout&, const CompactLayout&) = default;

  // Reads the stored text: repeats are dropped, a missing entry is put back
  // after the nearest earlier one present; text that does not decode gives
  // the default layout.
  static CompactLayout fromText(std::string_view text);
  // JSON with sorted keys; the hidden sections sorted.
  std::string text() const;

  std::vector<CompactSection> visibleSections() const;
  // Swaps with the neighbour `offset` away; unchanged past either end or
  // for an entry that is not there.
  CompactLayout moving(CompactSection section, int offset) const;
  CompactLayout moving(OverviewRow row, int offset) const;
  // Puts the row before the displayed row (other than itself) at `index`,
  // after the last one when the index is past them, at the end when no other
  // row is displayed.
  CompactLayout moving(OverviewRow row, std::size_t index, const std::vector<OverviewRow>& displayed) const;
  CompactLayout movingToTop(OverviewRow row) const;
};

namespace MenuBarTabs {
// The overview's rows with their value texts, in layout order: hidden rows,
// the battery row without a battery and a temperature row without a
// reading are left out.
std::vector<std::pair<OverviewRow, std::string>> rowValues(const core::Snapshot& snapshot, const CompactLayout& layout,
                                                           const std::set<OverviewRow>& hidden,
                                                           const FigureChoices& choices, bool hasBattery);

// The metric a tab's app list ranks by and shows.
core::Metric appMetric(MetricTab tab);
// The energy-impact total of every app (an app without one counts 0); none
// for every other metric.
std::optional<double> shareTotal(const core::Snapshot& snapshot, core::Metric metric);
// An app's figure as a text, or its share of the total where there is one.
std::string appValueText(std::optional<double> value, core::Metric metric, std::optional<double> total);
}  // namespace MenuBarTabs

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::CompactTab> {
  using T = ombrelith::ui::CompactTab;
  static constexpr std::array<std::pair<T, std::string_view>, 8> values{{{T::overview, "overview"},
                                                                         {T::cpu, "cpu"},
                                                                         {T::gpu, "gpu"},
                                                                         {T::memory, "memory"},
                                                                         {T::disk, "disk"},
                                                                         {T::network, "network"},
                                                                         {T::battery, "battery"},
                                                                         {T::projects, "projects"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::CompactSection> {
  using T = ombrelith::ui::CompactSection;
  static constexpr std::array<std::pair<T, std::string_view>, 3> values{
      {{T::figures, "figures"}, {T::busiest, "busiest"}, {T::today, "today"}}};
};

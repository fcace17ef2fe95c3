/*
 * Answers what the sidebar shows for each page: title, symbol, section and tint. Page and section
 * values serve directly as indexes into fixed tables, so the order of the rows carries meaning.
 * Two things stand outside the tables: the battery page changes its title and symbol on a computer
 * without a battery, and metric pages take their color from the palette through metricTab.
 */
#include "UI/Foundation/SidebarItem.h"

#include <vector>

#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

struct SidebarRow {
  std::string_view symbol;
  SidebarSection section;
  SystemColor fixedTint;  // unused by the metric pages, which follow the palette
};

// Row order must match the SidebarItem values and the title list below: index 7 holds the battery
// symbol here and "Battery" there. The lookup checks no bounds, so a new page needs a row, a title
// and a larger size in both arrays. A row left out still compiles and leaves an empty one at the
// end.
constexpr std::array<SidebarRow, 17> sidebarRows{{
    {"square.grid.2x2", SidebarSection::top, SystemColor::blue},
    {"checkmark.seal", SidebarSection::top, SystemColor::green},
    {"cpu", SidebarSection::metrics, SystemColor::blue},
    {"cube.transparent", SidebarSection::metrics, SystemColor::pink},
    {"memorychip", SidebarSection::metrics, SystemColor::purple},
    {"internaldrive", SidebarSection::metrics, SystemColor::orange},
    {"network", SidebarSection::metrics, SystemColor::teal},
    {"battery.75percent", SidebarSection::metrics, SystemColor::green},
    {"hammer", SidebarSection::more, SystemColor::brown},
    {"sparkles", SidebarSection::more, SystemColor::orange},
    {"chart.pie", SidebarSection::more, SystemColor::mint},
    {"power", SidebarSection::more, SystemColor::cyan},
    {"lock.shield", SidebarSection::more, SystemColor::teal},
    {"speaker.wave.2", SidebarSection::more, SystemColor::pink},
    {"display", SidebarSection::more, SystemColor::indigo},
    {"bell.badge", SidebarSection::more, SystemColor::red},
    {"clock.arrow.circlepath", SidebarSection::more, SystemColor::indigo},
}};

const SidebarRow& sidebarRow(SidebarItem item) { return sidebarRows[static_cast<std::size_t>(item)]; }

}  // namespace

const std::string& title(SidebarItem item) {
  // Titles are asked for on every redraw of the sidebar, the window title and
  // the page menus: looked up once per run for all pages and kept.
  static const std::vector<std::string> titles = [] {
    static constexpr std::array<std::string_view, 17> english{
        "Overview", "Checkup", "CPU",     "GPU",      "Memory", "Disk",    "Network", "Battery", "Projects",
        "Agents",   "Storage", "Startup", "Security", "Sound",  "Devices", "Alerts",  "History"};
    std::vector<std::string> out;
    for (auto text : english) out.push_back(uiText(text));
    return out;
  }();
  return titles[static_cast<std::size_t>(item)];
}

// Only the battery page depends on hasBattery; the rest use the shared title list. The returned
// reference stays valid because both texts are static.
const std::string& title(SidebarItem item, bool hasBattery) {
  if (item == SidebarItem::battery && !hasBattery) {
    // Translator: the Battery tab on a computer without a battery.
    static const std::string energy = uiText("Energy");
    return energy;
  }
  return title(item);
}

std::string_view symbol(SidebarItem item) { return sidebarRow(item).symbol; }

std::string_view symbol(SidebarItem item, bool hasBattery) {
  if (item == SidebarItem::battery && !hasBattery) return "bolt";
  return symbol(item);
}

SidebarSection section(SidebarItem item) { return sidebarRow(item).section; }

// Indexed by the section's value: the first has no heading, the next two are "Metrics" and "More".
// The texts are looked up on the first call and kept.
const std::optional<std::string>& title(SidebarSection section) {
  static const std::array<std::optional<std::string>, 3> titles{std::nullopt, uiText("Metrics"), uiText("More")};
  return titles[static_cast<std::size_t>(section)];
}

// The disk page maps to a metric tab and gets its palette color, whatever its row says; the
// projects page maps to none and gets the brown of its row.
QColor tint(SidebarItem item, ColorScheme scheme) {
  if (auto tab = metricTab(item)) return Tokens::Colors::metric(*tab, scheme);
  return Tokens::Colors::system(sidebarRow(item).fixedTint, scheme);
}

std::optional<MetricTab> metricTab(SidebarItem item) {
  switch (item) {
    case SidebarItem::cpu:
      return MetricTab::cpu;
    case SidebarItem::gpu:
      return MetricTab::gpu;
    case SidebarItem::memory:
      return MetricTab::memory;
    case SidebarItem::disk:
      return MetricTab::disk;
    case SidebarItem::network:
      return MetricTab::network;
    case SidebarItem::battery:
      return MetricTab::battery;
    // Pages outside the six metrics end here. So would a newly added metric page without a case of
    // its own, which would then silently use its fixed tint.
    default:
      return std::nullopt;
  }
}

}  // namespace ombrelith::ui

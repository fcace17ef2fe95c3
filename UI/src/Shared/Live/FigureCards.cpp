/*
 * Turns live snapshots and daily records into the content of the interface's cards: a headline
 * with its sparkline, grids of figures, and the column counts and layouts chosen from the width at
 * hand. The functions keep no state, so the same input gives the same card. Figures from
 * todayFigures() can be passed to liveFigures(), which sets them among those of the snapshot;
 * rows() then cuts a list into lines.
 */
#include "UI/Shared/Live/FigureCards.h"

#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace FigureCards {

// Charging wins over the level. Otherwise the nearest quarter is shown, with limits halfway
// between the symbols: 40 percent lies between 37.5 and 62.5 and gets the half-full one. Without a
// battery reading the tab's ordinary symbol is used.
std::string headlineSymbol(MetricTab tab, bool hasBattery, const core::Snapshot* snapshot) {
  if (tab == MetricTab::battery && hasBattery && snapshot && snapshot->system.battery) {
    const auto& battery = *snapshot->system.battery;
    if (battery.isCharging) return "battery.100percent.bolt";
    if (battery.percent < 12.5) return "battery.0percent";
    if (battery.percent < 37.5) return "battery.25percent";
    if (battery.percent < 62.5) return "battery.50percent";
    if (battery.percent < 87.5) return "battery.75percent";
    return "battery.100percent";
  }
  return std::string(MetricTabs::symbol(tab, hasBattery));
}

HeadlineCardContent headline(MetricTab tab, const LiveMetrics& metrics, const FigureChoices& choices, bool compact) {
  const bool hasBattery = metrics.hardware().hasBattery;
  const auto* snapshot = metrics.snapshot().get();
  HeadlineCardContent card;
  card.title = MetricTabs::title(tab, hasBattery);
  card.symbol = headlineSymbol(tab, hasBattery, snapshot);
  // Before the first snapshot the card still has its title and symbol; only the figure and caption
  // are placeholders, and the status is left unset.
  if (snapshot) {
    card.status = MetricTabs::status(tab, *snapshot);
    const auto head = MetricFigures::headline(tab, *snapshot, choices);
    card.figure = head.text;
    card.figureValue = head.value;
    card.caption = MetricFigures::caption(tab, *snapshot, choices);
  } else {
    card.figure = "\u2013";
    card.caption = uiText("Sampling…");  // Translator: shown until the first sample arrives.
  }
  for (const auto& point : metrics.sparkline(tab)) card.sparkline.push_back(point.value);
  // The unit must match what the sparkline's points hold. Rates and power have no natural upper
  // end, so they get no fixed domain.
  switch (tab) {
    case MetricTab::disk:
    case MetricTab::network:
      card.unit = SparklineUnit::rate;
      break;
    case MetricTab::battery:
      if (!hasBattery) {
        card.unit = SparklineUnit::power;
        break;
      }
      // With a battery this tab draws its charge, which is a percentage like the default case and
      // shares its 0 to 100 domain.
      [[fallthrough]];
    default:
      card.unit = SparklineUnit::percent;
      card.domain = std::pair{0.0, 100.0};
  }
  card.sparklineHeight = compact ? 40 : 56;
  card.figureSize = compact ? 28 : 44;
  return card;
}

std::vector<std::vector<Figure>> rows(const std::vector<Figure>& figures, int columns) {
  // At least one column, since a step of zero would keep the loop below from ending. Seven figures
  // in three columns give lines of 3, 3 and 1.
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::vector<Figure>> grid;
  for (std::size_t start = 0; start < figures.size(); start += width)
    grid.emplace_back(figures.begin() + static_cast<std::ptrdiff_t>(start),
                      figures.begin() + static_cast<std::ptrdiff_t>(std::min(start + width, figures.size())));
  return grid;
}

std::vector<Figure> liveFigures(MetricTab tab, const core::Snapshot* snapshot, const std::vector<Figure>& today) {
  if (!snapshot) return {};
  auto list = MetricFigures::figures(tab, *snapshot);
  // The day's figures go in after the third live one, or at the end when there are fewer than
  // three.
  const auto at = std::min<std::size_t>(list.size(), 3);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), today.begin(), today.end());
  return list;
}

// A width of 0 is treated like a wide one and gets three columns; otherwise 499 gives two and 500
// gives three.
int gridColumns(double width) { return width == 0 || width >= 500 ? 3 : 2; }

// Tries the roomiest layout first and takes the first that fits. With a scale of 1, a spacing of
// 20 and column widths below the minimums, three is 330 and two is 240, so the limits are 630, 540
// and 450; a width of 500 gives narrowBeside.
AccessoriesLayout accessoriesLayout(double width, double spacing, double scale, double threeColumns,
                                    double twoColumns) {
  const double three = std::max(330 * scale, threeColumns);
  const double two = std::max(240 * scale, twoColumns);
  if (width >= three + spacing + 280) return AccessoriesLayout::wideBeside;
  if (width >= two + spacing + 280) return AccessoriesLayout::beside;
  if (width >= two + spacing + 190 * scale) return AccessoriesLayout::narrowBeside;
  return AccessoriesLayout::stacked;
}

std::vector<Figure> todayFigures(MetricTab tab, core::DailyHistoryStore* store, core::Date now,
                                 const core::LocalCalendar& calendar) {
  // Only the disk and network tabs have figures of the day; other tabs, or no store, give an empty
  // list.
  if (!store || (tab != MetricTab::disk && tab != MetricTab::network)) return {};
  // The disk tab shows other figures of the day beside these (the kernel's
  // count since startup, what the apps wrote), so these say they are what
  // was recorded.
  const bool network = tab == MetricTab::network;
  const std::pair<core::Metric, std::string> pairs[2] = {
      network ? std::pair{core::Metric::netIn, uiText("Received today")}
              : std::pair{core::Metric::diskRead, uiText("Recorded reads today")},
      network ? std::pair{core::Metric::netOut, uiText("Sent today")}
              : std::pair{core::Metric::diskWrite, uiText("Recorded writes today")}};
  const auto help =
      network ? uiText("Since midnight, in bytes, counted the way Files counts file sizes: 1 GB is 1,000 MB.")
              : uiText(
                    "What Ombrelith recorded since midnight, while it was running, in bytes counted the way Files "
                    "counts file sizes: 1 GB is 1,000 MB.");
  const auto from = calendar.startOfDay(now);
  std::vector<Figure> figures;
  for (const auto& [metric, label] : pairs) {
    // Read one metric at a time, so one failed read leaves the other figure intact.
    const auto total = store->total({metric}, from, now);
    // A total that could not be read is unknown, not zero.
    figures.push_back({label, total ? core::Formatters::bytes(*total) : "\u2013", help});
  }
  return figures;
}

}  // namespace FigureCards

}  // namespace ombrelith::ui

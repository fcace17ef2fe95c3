#pragma once

// What the headline card and the secondary figures grid of a metric tab
// show, decided without drawing: the views only lay these out.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistoryStores.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Foundation/SparklineBars.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

struct HeadlineCardContent {
  std::string title;
  std::string symbol;
  std::optional<core::MetricStatus> status;
  std::string figure;      // "–" before the first snapshot
  double figureValue = 0;  // what the figure's digits roll to
  std::string caption;     // "Sampling…" before the first snapshot
  std::vector<double> sparkline;
  std::optional<std::pair<double, double>> domain;  // none: scaled to the values
  SparklineUnit unit = SparklineUnit::percent;
  double sparklineHeight = 56;
  double figureSize = 44;
  friend bool operator==(const HeadlineCardContent&, const HeadlineCardContent&) = default;
};

namespace FigureCards {
// The header symbol: on the battery tab it follows the charge.
std::string headlineSymbol(MetricTab tab, bool hasBattery, const core::Snapshot* snapshot);
HeadlineCardContent headline(MetricTab tab, const LiveMetrics& metrics, const FigureChoices& choices, bool compact);

// The grid's rows: `columns` figures each (at least 1), the last maybe fewer.
std::vector<std::vector<Figure>> rows(const std::vector<Figure>& figures, int columns);
// The tab's figures with today's totals after the third (or at the end).
std::vector<Figure> liveFigures(MetricTab tab, const core::Snapshot* snapshot, const std::vector<Figure>& today);
// Three columns at 500 points or more, and before the width is known (0).
int gridColumns(double width);

// How the battery tab places its grid beside the accessory batteries: the
// grid in three columns beside the 280-point card, in two beside it, in two
// beside the narrow card without bars, or the card under the grid. Each
// needs the grid's least width (330 ×scale for three columns, 240 ×scale for
// two) or the width its labels measure in the desktop's fonts
// (`threeColumns`, `twoColumns`, 0 where unmeasured), whichever is more.
enum class AccessoriesLayout { wideBeside, beside, narrowBeside, stacked };
AccessoriesLayout accessoriesLayout(double width, double spacing, double scale, double threeColumns = 0,
                                    double twoColumns = 0);

// One pass of today's totals for the disk and network tabs: empty for other
// tabs or without a daily store. Blocking: run it off the interface thread.
// A total that cannot be read shows as "–", never as 0 bytes.
std::vector<Figure> todayFigures(MetricTab tab, core::DailyHistoryStore* store, core::Date now,
                                 const core::LocalCalendar& calendar);
}  // namespace FigureCards

}  // namespace ombrelith::ui

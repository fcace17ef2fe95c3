/*
 * Paints a card with a grid of 7 days by 24 hours, where a cell's opacity shows its value relative
 * to the largest one in the grid. The constructor prepares the labels once and forces the grid
 * into its full shape, which paintEvent relies on when it indexes rows and hours without checks.
 * Each paint looks up the peak again and passes every cell through cellOpacity. The height that
 * heightForWidth reports adds up the same parts that paintEvent stacks, so a change to one needs
 * the same change in the other.
 */
#include "UI/Shared/Apps/WeekRhythmView.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace week_rhythm {

constexpr double cellGap = 2;
constexpr double cellRow = 10;  // × scale
constexpr double hourStrip = 14;
constexpr double titleGap = 8;

double cellHeight() { return cellRow * Tokens::customization().scale(); }

}  // namespace week_rhythm

double WeekRhythmView::peak(const core::AppRhythm::Week& grid) {
  double largest = 0;
  bool any = false;
  // The first filled cell is taken whatever its value, and later ones only if larger. A grid
  // without any filled cell yields 0, which cellOpacity answers with no opacity at all.
  for (const auto& row : grid)
    for (const auto& cell : row)
      if (cell && (!any || *cell > largest)) {
        largest = *cell;
        any = true;
      }
  return any ? largest : 0;
}

std::optional<double> WeekRhythmView::cellOpacity(std::optional<double> value, double peak) {
  // Written as a negated comparison so that a NaN peak is refused along with zero and negative
  // ones, before the division.
  if (!value || !(peak > 0)) return std::nullopt;
  // A measured zero still gets 0.15, which sets it apart from a missing value. Half the peak gives
  // 0.15 + 0.85 × 0.5 = 0.575, and the peak itself gives 1.
  return 0.15 + 0.85 * std::min(*value / peak, 1.0);
}

std::vector<std::string> WeekRhythmView::weekdayLabels(const core::LocalCalendar& calendar) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
  int32_t count = 0;
  const icu::UnicodeString* names =
      U_SUCCESS(status) ? symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::NARROW)
                        : nullptr;
  std::vector<std::string> labels;
  for (int i = 0; i < 7; ++i) {
    // Rotates the week to begin on the calendar's first day. With Monday first (2), i = 0 gives 1
    // % 7 + 1 = 2 and i = 6 gives 7 % 7 + 1 = 1, Sunday. ICU's array uses the same numbers and
    // leaves index 0 unused.
    const int weekday = (calendar.firstWeekday() - 1 + i) % 7 + 1;  // 1 = Sunday
    std::string text;
    // If ICU fails, the label stays blank but is still added, because paintEvent reads seven of
    // them.
    if (names && weekday < count) names[weekday].toUTF8String(text);
    labels.push_back(text);
  }
  return labels;
}

std::vector<std::string> WeekRhythmView::hourLabels() {
  const core::LocalCalendar utc("UTC");
  std::vector<std::string> labels;
  // The date is built and formatted in the same UTC calendar, so no zone offset shifts the hour.
  // The ICU skeleton letter j picks the locale's preferred 12 or 24 hour form.
  for (int hour : {0, 6, 12, 18}) labels.push_back(HistoryDates::skeleton(utc.date(2001, 1, 1, hour), utc, u"j"));
  return labels;
}

WeekRhythmView::WeekRhythmView(core::AppRhythm::Week grid, core::LocalCalendar calendar, QWidget* parent)
    : QWidget(parent), grid_(std::move(grid)), weekdays_(weekdayLabels(calendar)), hours_(hourLabels()) {
  // Missing rows and hours are filled up as empty cells and surplus ones are cut off.
  grid_.resize(7);
  for (auto& row : grid_) row.resize(24);
  setAccessibleName(QString::fromStdString(uiText("When it’s busiest")));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The width plays no part: cells grow sideways only, so the height is the same for any width.
int WeekRhythmView::heightForWidth(int) const {
  const double padding = Tokens::Spacing::cardPadding();
  const double title = QFontMetricsF(Tokens::Typography::subheadlineSemibold()).height();
  // Seven gaps for seven rows, because the last one separates the grid from the hour strip, as
  // axisTop does when painting.
  const double rows = 7 * week_rhythm::cellHeight() + 7 * week_rhythm::cellGap;
  return static_cast<int>(std::ceil(2 * padding + title + week_rhythm::titleGap + rows + week_rhythm::hourStrip));
}

QSize WeekRhythmView::sizeHint() const { return {480, heightForWidth(480)}; }

void WeekRhythmView::paintEvent(QPaintEvent*) {
  using namespace week_rhythm;
  const auto scheme = desktopColorScheme();
  paintCardPlate(*this, scheme);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double padding = Tokens::Spacing::cardPadding();
  QRectF area = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
  const QFont titleFont = Tokens::Typography::subheadlineSemibold();
  painter.setFont(titleFont);
  painter.setPen(Tokens::Colors::label(scheme));
  const double titleHeight = QFontMetricsF(titleFont).height();
  painter.drawText(QRectF(area.left(), area.top(), area.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(uiText("When it’s busiest")));
  const double top = area.top() + titleHeight + titleGap;
  const QFont small = Tokens::Typography::caption2();
  const QFontMetricsF smallMetrics(small);
  // The widest weekday label sets the gutter, so all rows start at the same x.
  double labelWidth = 0;
  for (const auto& label : weekdays_)
    labelWidth = std::max(labelWidth, smallMetrics.horizontalAdvance(QString::fromStdString(label)));
  const double gridLeft = area.left() + labelWidth + 8;
  const double gridWidth = std::max(0.0, area.right() - gridLeft);
  const double height = cellHeight();
  // 24 cells have 23 gaps between them: a grid 406 wide gives (406 - 46) / 24 = 15 per cell. In a
  // very narrow widget the width stops at 0 instead of turning negative.
  const double cellWidth = std::max(0.0, (gridWidth - 23 * cellGap) / 24);
  const double top24 = peak(grid_);
  const auto secondary = Tokens::Colors::secondaryLabel(scheme);
  const auto processor = Tokens::Colors::metric(MetricTab::cpu, scheme);
  painter.setFont(small);
  for (int row = 0; row < 7; ++row) {
    const double y = top + row * (height + cellGap);
    painter.setPen(secondary);
    painter.drawText(QRectF(area.left(), y, labelWidth, height), Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(weekdays_[static_cast<std::size_t>(row)]));
    for (int hour = 0; hour < 24; ++hour) {
      const auto opacity = cellOpacity(grid_[static_cast<std::size_t>(row)][static_cast<std::size_t>(hour)], top24);
      // A cell without an opacity is still drawn, faintly in the secondary colour, so the grid
      // keeps its shape where data is missing.
      QColor fill = opacity ? processor : secondary;
      fill.setAlphaF(opacity ? *opacity : Tokens::Opacity::faint);
      QPainterPath cell;
      cell.addRoundedRect(QRectF(gridLeft + hour * (cellWidth + cellGap), y, cellWidth, height), Tokens::Radius::tight,
                          Tokens::Radius::tight);
      painter.fillPath(cell, fill);
    }
  }
  const double axisTop = top + 7 * (height + cellGap);
  painter.setPen(secondary);
  for (int at = 0; at < 4; ++at) {
    // Places the labels at 0, 1/4, 1/2 and 3/4 of the grid width. The cells step by width plus
    // gap, so a label sits at most 1.5 left of its hour's cell, at hour 18.
    const double x = gridLeft + gridWidth * (at * 6) / 24.0;
    const auto text = QString::fromStdString(hours_[static_cast<std::size_t>(at)]);
    painter.drawText(QRectF(x, axisTop, smallMetrics.horizontalAdvance(text) + 1, hourStrip),
                     Qt::AlignLeft | Qt::AlignTop, text);
  }
}

}  // namespace ombrelith::ui

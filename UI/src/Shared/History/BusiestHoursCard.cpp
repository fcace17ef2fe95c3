/*
 * Shows average processor use as a grid of 24 hours by 7 weekdays, with a few lines of text above
 * it. The card loads the samples through reload() and keeps the result in hours_; refresh() then
 * builds the label and the grid, which reads hours_ back from the card when it paints, answers the
 * pointer or describes itself to assistive technology. Pointer moves go from the grid to
 * setHovered(), which rewrites the label alone. Painting and accessibility place cells with the
 * same plot() and square(), so a change of layout belongs there, and in cellAt(), which reverses
 * it.
 */
#include "Shared/History/BusiestHoursCard.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <unordered_map>

#include "Core/Devices/BatteryForecast.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Slowdown/MacReportText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/DesktopEntries.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// To assistive technology the grid is a chart of cells, each named by its
// weekday and hour with its percent as the value.
class BusiestHoursGrid : public QWidget, public AccessibleDrawing {
 public:
  explicit BusiestHoursGrid(BusiestHoursCard& card) : card_(card) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would do
    // nothing.
    setMouseTracking(true);
    setFixedHeight(static_cast<int>(Tokens::Layout::habitChartHeight * Tokens::customization().scale()));
    connect(&AccessibilitySettings::shared(), &AccessibilitySettings::changed, this, [this] { update(); });
    setAccessibleName(QString::fromStdString(uiText("Busiest hours")));
  }

  // Leaves 36 units on the left for weekday names and 16 below for hour labels. The lower bound of
  // 0 keeps a very small widget from giving a negative size.
  QRectF plot() const { return QRectF(36, 0, std::max(0, width() - 36), std::max(0.0, height() - 16.0)); }
  // A cell's square, with a thin gap to its neighbours.
  static QRectF square(const QRectF& area, int hour, int row) {
    // With an area 240 wide and 140 high, a cell is 10 by 20. Hour 3 in row 2 then starts 30.5
    // from the left and 41.2 from the top and measures 9 by 17.6, leaving gaps of 1 and 2.4 to its
    // neighbours.
    const double cw = area.width() / 24, rh = area.height() / 7;
    return QRectF(area.left() + (hour + 0.05) * cw, area.top() + (row + 0.06) * rh, cw * 0.9, rh * 0.88);
  }
  // The row is the weekday's place in the calendar's own order, not its number, so the grid starts
  // on whichever day the list does.
  static int rowOf(const core::BusiestHours::Cell& cell, const std::vector<std::int64_t>& weekdays) {
    const auto found = std::find(weekdays.begin(), weekdays.end(), cell.weekday);
    return found == weekdays.end() ? 0 : static_cast<int>(found - weekdays.begin());
  }

  QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }
  std::vector<AccessiblePart> accessibleParts() const override {
    std::vector<AccessiblePart> parts;
    const auto& hours = card_.hours();
    if (!hours) return parts;
    const auto weekdays = core::BusiestHours::weekdays(core::LocalCalendar::current());
    const QRectF area = plot();
    for (const auto& cell : hours->cells)
      parts.push_back({QAccessible::Cell,
                       QString::fromStdString(HistoryDates::weekdayName(static_cast<int>(cell.weekday), true) + " " +
                                              HistoryTexts::hourLabel(cell.hour)),
                       QString::fromStdString(core::Formatters::percent(cell.average, 0)),
                       square(area, static_cast<int>(cell.hour), rowOf(cell, weekdays)).toRect()});
    return parts;
  }

  // Reverses the layout by dividing the whole plot evenly, so the thin gaps count towards a cell
  // too and the text doesn't flicker between squares. In a plot 240 wide, a point 35 from its left
  // gives 35 / 240 * 24 = 3.5, hour 3. Hours without a cell give nullopt.
  std::optional<core::BusiestHours::Cell> cellAt(QPointF position) const {
    const auto& hours = card_.hours();
    const QRectF area = plot();
    // An empty rectangle contains no point, so this also keeps the divisions below from dividing
    // by zero.
    if (!hours || !area.contains(position)) return std::nullopt;
    const int column = static_cast<int>((position.x() - area.left()) / area.width() * 24);
    const int row = static_cast<int>((position.y() - area.top()) / area.height() * 7);
    const auto weekdays = core::BusiestHours::weekdays(core::LocalCalendar::current());
    // contains() accepts the bottom edge, where the row comes out as 7, so the index is checked
    // before weekdays is read.
    if (row < 0 || row >= static_cast<int>(weekdays.size())) return std::nullopt;
    for (const auto& cell : hours->cells)
      if (cell.weekday == weekdays[row] && cell.hour == column) return cell;
    return std::nullopt;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const auto& hours = card_.hours();
    if (!hours) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    const QRectF area = plot();
    // The fill lies under the whole plot, so an hour without a cell shows as plain background,
    // apart from a recorded hour with low use.
    painter.fillRect(area, Tokens::Colors::quaternaryFill(scheme));
    const auto weekdays = core::BusiestHours::weekdays(core::LocalCalendar::current());
    // Starting at 1 keeps a nearly idle week pale: with a highest average of 0.5 the peak stays 1,
    // and that cell gets half the range instead of full strength.
    double peak = 1;
    for (const auto& cell : hours->cells) peak = std::max(peak, cell.average);
    const QColor tint = Tokens::Colors::metric(MetricTab::cpu, scheme);
    const double cw = area.width() / 24, rh = area.height() / 7;
    for (const auto& cell : hours->cells) {
      const int row = rowOf(cell, weekdays);
      QColor fill = tint;
      fill.setAlphaF(
          BusiestHoursCard::opacity(cell.average, peak, AccessibilitySettings::shared().increasedContrast()));
      QPainterPath path;
      path.addRoundedRect(square(area, static_cast<int>(cell.hour), row), 2, 2);
      painter.fillPath(path, fill);
    }
    const QFont font = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
    painter.setFont(font);
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    for (int row = 0; row < static_cast<int>(weekdays.size()); ++row)
      painter.drawText(QRectF(0, area.top() + row * rh, 32, rh), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdString(HistoryDates::weekdayName(static_cast<int>(weekdays[row]), false)));
    for (const int hour : {0, 6, 12, 18})
      painter.drawText(QPointF(area.left() + hour * cw, area.bottom() + QFontMetricsF(font).ascent() + 2),
                       QString::fromStdString(HistoryTexts::hourLabel(hour)));
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The parts carry rectangles computed from the widget's size, so the ones handed out before
    // are out of date now.
    accessiblePartsChanged();
  }
  void mouseMoveEvent(QMouseEvent* event) override { card_.setHovered(cellAt(event->position())); }
  void leaveEvent(QEvent*) override { card_.setHovered(std::nullopt); }

 private:
  BusiestHoursCard& card_;
};

// The first refresh() has no hours yet and puts up the busy placeholder; reload() then starts the
// load that replaces it.
BusiestHoursCard::BusiestHoursCard(std::shared_ptr<core::HourRhythmStore> store, PageServices& services)
    : InsightCard(services), store_(std::move(store)) {
  refresh();
  reload();
}

core::BusiestHours BusiestHoursCard::read(core::HourRhythmStore& store, core::Date now,
                                          const core::LocalCalendar& calendar) {
  // A failed read counts as no samples, so the card ends on its text for an empty history instead
  // of staying busy.
  auto samples = store.hourSamples(now - std::chrono::duration<double>(lookBack), now);
  return core::BusiestHours::read(samples ? *samples : std::vector<core::HourSample>{}, calendar);
}

// Scales the average against the peak and maps it onto the range from base to 1, so even a cell at
// 0 stays visible. An average of 30 with a peak of 60 gives 0.14 + 0.5 * 0.86 = 0.57, or 0.65 with
// increased contrast.
double BusiestHoursCard::opacity(double average, double peak, bool increasedContrast) {
  const double base = increasedContrast ? 0.3 : 0.14;
  double share = average / std::max(peak, 1.0);
  // std::clamp lets NaN through, and the painter would then get it as an alpha value, so it
  // becomes the palest shade.
  if (std::isnan(share)) share = 0;
  return base + std::clamp(share, 0.0, 1.0) * (1 - base);
}

std::vector<std::string> BusiestHoursCard::summary(const core::BusiestHours& hours,
                                                   const std::optional<core::BusiestHours::Cell>& hovered) {
  const auto name = [](const core::BusiestHours::Cell& cell) {
    return HistoryDates::weekdayName(static_cast<int>(cell.weekday), true);
  };
  const auto percent = [](const core::BusiestHours::Cell& cell) { return core::Formatters::percent(cell.average, 0); };
  // A hovered cell wins over the weekly lines, even when there is too little history to name a
  // hardest hour. Its minutes are turned into seconds for durationText().
  if (hovered)
    return {uiText("%@ around %@: %@ on average, from %@ recorded.", name(*hovered),
                   HistoryTexts::hourLabel(hovered->hour), percent(*hovered),
                   HistoryTexts::durationText(hovered->minutes * 60))};
  if (!hours.hardest) return {uiText("A week of history is needed to say when your computer works hardest.")};
  std::vector<std::string> lines{uiText("Works hardest: %@ around %@, %@ of the processor on average.",
                                        name(*hours.hardest), HistoryTexts::hourLabel(hours.hardest->hour),
                                        percent(*hours.hardest))};
  if (hours.idlest)
    lines.push_back(uiText("Sits most idle: %@ around %@, %@.", name(*hours.idlest),
                           HistoryTexts::hourLabel(hours.idlest->hour), percent(*hours.idlest)));
  return lines;
}

void BusiestHoursCard::setHovered(std::optional<core::BusiestHours::Cell> cell) {
  // The pointer sends many moves within one square, and this stops them from rewriting the same
  // text.
  if (cell == hovered_) return;
  hovered_ = std::move(cell);
  // Changes the label in place, since refresh() would replace the grid that is handling the
  // pointer event. Without a label or hours the cell is just remembered, and the next refresh()
  // uses it.
  if (summary_ && hours_) {
    const auto lines = summary(*hours_, hovered_);
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    summary_->setText(QString::fromStdString(text));
  }
}

void BusiestHoursCard::reload() {
  // The work holds its own shared pointer and calls a static function, so it keeps its store even
  // if setStore() swaps the card's meanwhile.
  load([store = store_] { return read(*store, core::ReferenceClock::now(), core::LocalCalendar::current()); },
       [this](core::BusiestHours hours) {
         hours_ = std::move(hours);
         refresh();
       });
}

void BusiestHoursCard::refresh() {
  clearContent();
  // Clearing the content takes the label with it, and the two early returns below make no new one,
  // so a stale pointer would reach setHovered().
  summary_ = nullptr;
  // No value means no load has finished yet; a value without cells means one has, and found
  // nothing recorded.
  if (!hours_) {
    content_->addWidget(cardBusy(140));
    return;
  }
  if (hours_->cells.empty()) {
    content_->addWidget(cardWrapped(uiText("Ombrelith fills this in as it records each hour. Nothing yet.")));
    return;
  }
  summary_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), false);
  summary_->setWordWrap(true);  // a narrow page wraps the lines rather than widening the card
  // A minimum height holds room for the text, so the grid below shifts less when hovering turns
  // two lines into one.
  summary_->setMinimumHeight(static_cast<int>(28 * Tokens::customization().scale()));
  summary_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  content_->addWidget(summary_);
  std::string text;
  for (const auto& line : summary(*hours_, hovered_)) text += (text.empty() ? "" : "\n") + line;
  summary_->setText(QString::fromStdString(text));
  content_->addWidget(new BusiestHoursGrid(*this));
  content_->addWidget(cardWrapped(uiText(
      "Processor use, last 12 weeks. A blank square has no samples: your computer was off or asleep, and that doesn't "
      "count as idle.")));
}

}  // namespace ombrelith::ui

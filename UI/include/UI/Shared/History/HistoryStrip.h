#pragma once

// One chart strip on a card: a caption over the chart (a bar's average, peak
// and time, or the battery's charge used and put back), the bars of each
// metric in local time with peaks, throttled stretches, an alert threshold,
// note marks and the hovered bar's rule, the legend when it charts several
// metrics, and beside it the top apps of the range or of a clicked bar.
// Hovering reads a bar; a click (or the arrow keys) pins it, Escape clears
// the pin.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Metric.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Shared/History/HistoryStripModel.h"

class QHBoxLayout;
class QImage;
class QLabel;
class QPainter;
class QVBoxLayout;

namespace ombrelith::ui {

class HistoryStripChart;

class HistoryStrip : public QWidget {
  Q_OBJECT

 public:
  static constexpr double topAppsWidth = 240;
  static constexpr double topAppsLeast = 150;  // on a narrow page
  static constexpr double groupShare = 0.7;    // of a bar's interval, centred

  HistoryStrip(HistoryStripModel::Plan plan, core::HistoryRange range, StripContext context,
               std::optional<double> threshold = std::nullopt, bool showsTitle = false, QWidget* parent = nullptr);

  HistoryStripModel& model() { return *model_; }
  const HistoryStripModel& model() const { return *model_; }
  HistoryStripChart* chart() const { return chart_; }
  const std::optional<double>& threshold() const { return threshold_; }
  // A new alert threshold (none: no rule line), drawn at once.
  void setThreshold(std::optional<double> threshold);
  QString captionText() const;
  QString powerText() const;  // empty when the power line is not shown
  bool showsEmptyState() const;
  bool showsLegend() const;
  // The rule line shows when the threshold is above 0 and the highest
  // plotted value reaches half of it.
  bool showsThreshold() const;
  static bool showsThreshold(std::optional<double> threshold, double highestPlotted);
  double highestPlotted() const;

  // The time axis: its mark dates between `from` and `to` and the label of
  // one mark, by range.
  static std::vector<core::Date> axisValues(core::HistoryRange range, core::Date from, core::Date to,
                                            const core::LocalCalendar& calendar);
  static std::string axisLabel(core::HistoryRange range, core::Date at, const core::LocalCalendar& calendar);

  void setScheme(ColorScheme scheme);
  ColorScheme scheme() const { return scheme_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void rebuildPanel();

  HistoryStripModel* model_;
  std::optional<double> threshold_;
  bool showsTitle_;
  ColorScheme scheme_;
  QLabel* caption_;
  QLabel* power_;
  QWidget* empty_;
  HistoryStripChart* chart_;
  QWidget* legend_;
  QWidget* panel_ = nullptr;
  QVBoxLayout* panelLayout_ = nullptr;
  std::string panelShown_;
};

// The drawn chart of a strip: bars, marks, axes, and the pointer and keys.
// Everything but the hovered bar's rule and the focus ring is kept as one
// picture at the screen's pixel ratio and drawn again only when the bars,
// pin, notes, size or colours change, so moving the pointer over the bars
// repaints little.
//
// To assistive technology the chart is a chart named by its metric and
// range whose value is the spoken summary; each drawn mark (a bar's average
// and peak, a throttled stretch, the alert threshold, a note, the hovered
// bar's rule) and each axis label is a part of it with its text.
class HistoryStripChart : public QWidget, public AccessibleDrawing {
 public:
  HistoryStripChart(HistoryStrip& strip, HistoryStripModel& model);
  ~HistoryStripChart() override;

  // The plot inside the axes, in the chart's coordinates.
  QRectF plotRect() const;
  // The value axis on the trailing side: as wide as its widest label needs.
  double valueAxisWidth() const;
  // Bins the bars for the chart's whole width, the value axis included, so
  // the bar length of a range depends on the width alone and not on how
  // wide the value labels happen to be.
  void fitBarsToWidth();
  // Where a throttled stretch's thermometer sits: centred over the part of
  // it on screen at the plot's top, whole inside the plot.
  QRectF throttleMark(const HistorySpan& span) const;
  // Places the marks' accessible labels over the thermometers drawn.
  void placeThrottleMarks();
  // The date under an x position of the plot; none outside it.
  std::optional<core::Date> dateAt(QPointF position) const;
  core::Date domainStart() const;

  QSize sizeHint() const override { return {320, 150}; }

  QAccessible::Role accessibleRole() const override { return QAccessible::Chart; }
  QString accessibleValue() const override;
  std::vector<AccessiblePart> accessibleParts() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double valueTop() const;
  // The kept picture's content: axes, throttled stretches, bars, threshold
  // and notes, drawn into `image` at `scale` device pixels a point.
  void paintLayer(QImage& image, double scale) const;
  bool keyboardFocus_ = false;
  struct Layer;
  std::unique_ptr<Layer> layer_;
  // One label per throttled stretch, painting nothing: the thermometers are
  // drawn into the kept picture, and these tell assistive technology what
  // they mean.
  std::vector<QLabel*> throttleLabels_;

  HistoryStrip& strip_;
  HistoryStripModel& model_;
};

}  // namespace ombrelith::ui

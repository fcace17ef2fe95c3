#include "UI/Shared/Metrics/FigureCardViews.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/FigureText.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/SparklineView.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/BatteryTabCards.h"

namespace ombrelith::ui {

HeadlineCardView::HeadlineCardView(MetricTab tab, LiveMetrics& metrics, bool compact, QWidget* parent)
    : QWidget(parent), tab_(tab), metrics_(metrics), compact_(compact) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  column_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column_->setContentsMargins(pad, pad, pad, pad);
  column_->setSpacing(8);
  figure_ = new FigureText;
  figure_->setColor(Tokens::Colors::label(scheme));
  caption_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  sparkline_ = new SparklineView;
  sparkline_->setTint(Tokens::Colors::metric(tab, scheme));
  column_->addWidget(figure_);
  column_->addWidget(caption_);
  column_->addWidget(sparkline_);
  column_->addStretch();
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &HeadlineCardView::refresh);
  connect(&metrics_, &LiveMetrics::sparklinesChanged, this, &HeadlineCardView::refresh);
  connect(&metrics_, &LiveMetrics::hardwareChanged, this, &HeadlineCardView::refresh);
  refresh();
}

void HeadlineCardView::refresh() {
  auto next = FigureCards::headline(tab_, metrics_, metrics_.figureChoices(), compact_);
  if (hasContent_ && next == content_) return;
  const auto scheme = desktopColorScheme();
  const bool headerChanged =
      !header_ || next.title != content_.title || next.symbol != content_.symbol || next.status != content_.status;
  content_ = std::move(next);
  hasContent_ = true;
  if (headerChanged) {
    // Replaced, never deleted at once: a refresh may come inside a pass over
    // the card's widgets.
    if (header_) column_->removeWidget(header_);
    discardWidget(header_);
    // The record's status and the badge's share their cases in order.
    std::optional<MetricStatus> badge;
    if (content_.status) badge = static_cast<MetricStatus>(static_cast<int>(*content_.status));
    header_ = new CardHeader(QString::fromStdString(content_.title), content_.symbol, badge,
                             Tokens::Colors::metric(tab_, scheme));
    header_->setScheme(scheme, AccessibilitySettings::shared().contrast());
    column_->insertWidget(0, header_);
  }
  figure_->setFigure(content_.figure, content_.figureValue);
  fitFigure();
  caption_->setText(QString::fromStdString(content_.caption));
  sparkline_->setFixedHeight(static_cast<int>(content_.sparklineHeight));
  sparkline_->setUnit(content_.unit);
  sparkline_->setValues(content_.sparkline, content_.domain);
  setAccessibleName(QString::fromStdString(content_.title + ", " + content_.figure + ", " + content_.caption));
}

void HeadlineCardView::fitFigure() {
  // A figure wider than the card shrinks to fit, down to half its size.
  auto font = Tokens::Typography::figure(content_.figureSize);
  figure_->setFigureFont(font);
  const double room = width() - 2 * Tokens::Spacing::cardPadding();
  const double natural = figure_->sizeHint().width();
  if (room > 0 && natural > room) {
    font.setPointSizeF(font.pointSizeF() * std::max(room / natural, 0.5));
    figure_->setFigureFont(font);
  }
}

void HeadlineCardView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (hasContent_) fitFigure();
}

void HeadlineCardView::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

SecondaryFiguresCardView::SecondaryFiguresCardView(QWidget* parent) : QWidget(parent) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  grid_ = new QGridLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  grid_->setContentsMargins(pad, pad, pad, pad);
  grid_->setHorizontalSpacing(gridColumnSpacing);
  grid_->setVerticalSpacing(8);
  // The grid spans the card's width, shared out evenly among its columns, so a
  // long label uses the room the card has before it is cut.
  grid_->setAlignment(Qt::AlignTop);
}

void SecondaryFiguresCardView::setFigures(std::vector<Figure> figures, int columns) {
  columns = std::max(columns, 1);
  if (built_ && figures == figures_ && columns == columns_) return;
  const bool moved = !built_ || columns != columns_ || figures.size() != figures_.size();
  const auto before = std::exchange(figures_, std::move(figures));
  columns_ = columns;
  built_ = true;
  // The cells are kept and refilled, never rebuilt: this runs from resize
  // events, inside the layout pass of a cell being shown. Cells no longer
  // needed are hidden now and deleted once back in the event loop.
  while (cells_.size() > figures_.size()) {
    grid_->removeWidget(cells_.back().box);
    discardWidget(cells_.back().box);
    cells_.pop_back();
  }
  while (cells_.size() < figures_.size()) {
    Cell cell;
    cell.box = new QWidget(this);
    auto* stack = new QVBoxLayout(cell.box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    // Cut at the end when the cell is too narrow, never widening the grid.
    cell.label = new CardElidedLabel("", Tokens::Typography::subheadline(), true, Qt::ElideRight);
    cell.value = new CardElidedLabel("", cardDigitsFont(Tokens::Typography::body()), false, Qt::ElideRight);
    stack->addWidget(cell.label);
    stack->addWidget(cell.value);
    cells_.push_back(cell);
  }
  // Only the cells whose figure changed are filled again, and the card asks
  // for a layout only when a cell's least width did: a layout pass measures
  // every label of the page, and the figures change on every tick.
  bool resized = moved;
  for (std::size_t index = 0; index < figures_.size(); ++index) {
    const auto& figure = figures_[index];
    if (!moved && index < before.size() && figure == before[index]) continue;
    const auto& cell = cells_[index];
    const auto hover = plainToolTip(figure.hoverText());
    cell.label->setText(QString::fromStdString(figure.label));
    cell.value->setText(QString::fromStdString(figure.value));
    for (auto* part : {cell.label, cell.value}) {
      const int least = std::min(part->fontMetrics().horizontalAdvance(part->text()), 120);
      if (part->minimumWidth() != least) {
        part->setMinimumWidth(least);
        resized = true;
      }
      part->setToolTip(hover);
    }
    cell.box->setToolTip(hover);
  }
  if (moved) placeCells();
  if (resized) updateGeometry();
}

double SecondaryFiguresCardView::neededWidth(const std::vector<Figure>& figures, int columns) {
  columns = std::max(columns, 1);
  const QFontMetricsF labels(Tokens::Typography::subheadline());
  const QFontMetricsF values(cardDigitsFont(Tokens::Typography::body()));
  double cell = 0;
  for (const auto& figure : figures)
    cell = std::max({cell, labels.horizontalAdvance(QString::fromStdString(figure.label)),
                     values.horizontalAdvance(QString::fromStdString(figure.value))});
  return 2 * Tokens::Spacing::cardPadding() + (columns - 1) * gridColumnSpacing + columns * std::ceil(cell);
}

void SecondaryFiguresCardView::placeCells() {
  for (const auto& cell : cells_) grid_->removeWidget(cell.box);
  // The grid keeps the stretches of its last arrangement: an emptied column
  // or a row past the new end would otherwise still take its share of the room.
  for (int column = 0; column < grid_->columnCount(); ++column) grid_->setColumnStretch(column, 0);
  for (int row = 0; row < grid_->rowCount(); ++row) grid_->setRowStretch(row, 0);
  int line = 0;
  for (std::size_t start = 0; start < cells_.size(); start += static_cast<std::size_t>(columns_), ++line)
    for (int column = 0; column < columns_ && start + static_cast<std::size_t>(column) < cells_.size(); ++column)
      grid_->addWidget(cells_[start + static_cast<std::size_t>(column)].box, line, column, Qt::AlignTop);
  for (int column = 0; column < columns_; ++column) grid_->setColumnStretch(column, 1);
  grid_->setRowStretch(line, 1);
}

void SecondaryFiguresCardView::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

LiveSecondaryFiguresView::LiveSecondaryFiguresView(MetricTab tab, LiveMetrics& metrics,
                                                   std::shared_ptr<core::HistoryStore> history, Runner runner,
                                                   QWidget* parent)
    : QWidget(parent), tab_(tab), metrics_(metrics), history_(std::move(history)), runner_(std::move(runner)) {
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  grid_ = new SecondaryFiguresCardView;
  // The view picks its columns, and where the accessories go, from the width
  // it is given: the grid's labels never hold it wider than that, or it could
  // never narrow to fewer columns.
  grid_->setSizePolicy(QSizePolicy::Ignored, grid_->sizePolicy().verticalPolicy());
  row_->addWidget(grid_, 1);
  if (tab_ == MetricTab::battery) {
    accessories_ = new AccessoriesCard({}, true);
    accessories_->hide();
    row_->addWidget(accessories_, 0, Qt::AlignTop | Qt::AlignLeft);
  }
  timer_ = new QTimer(this);
  timer_->setInterval(std::chrono::seconds(todaySeconds));
  connect(timer_, &QTimer::timeout, this, &LiveSecondaryFiguresView::reloadToday);
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, &LiveSecondaryFiguresView::refresh);
  refresh();
  if (tab_ == MetricTab::disk || tab_ == MetricTab::network) {
    timer_->start();
    reloadToday();
  }
}

void LiveSecondaryFiguresView::reloadToday() {
  auto store = std::dynamic_pointer_cast<core::DailyHistoryStore>(history_);
  if (!store || (tab_ != MetricTab::disk && tab_ != MetricTab::network)) return;
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      runner_, this,
      [store, tab = tab_] {
        return FigureCards::todayFigures(tab, store.get(), core::ReferenceClock::now(), core::LocalCalendar::current());
      },
      [this, pass](std::vector<Figure> today) {
        if (pass != pass_) return;
        today_ = std::move(today);
        refresh();
      });
}

void LiveSecondaryFiguresView::setHistory(std::shared_ptr<core::HistoryStore> history) {
  history_ = std::move(history);
  ++pass_;  // an answer from the old store is dropped
  today_.clear();
  refresh();
  reloadToday();
}

void LiveSecondaryFiguresView::refresh() {
  const auto* snapshot = metrics_.snapshot().get();
  std::vector<core::PeripheralBattery> accessories;
  if (accessories_ && snapshot && snapshot->system.sensors) accessories = snapshot->system.sensors->peripherals;
  auto figures = FigureCards::liveFigures(tab_, snapshot, today_);
  int columns = FigureCards::gridColumns(width_);
  if (accessories_) {
    accessories_->setVisible(!accessories.empty());
    if (!accessories.empty()) {
      using L = FigureCards::AccessoriesLayout;
      const double gap = Tokens::Spacing::cardGap();
      // Beside the card the grid keeps the width its labels take in this
      // desktop's fonts, and three columns only where the tab alone would
      // draw three.
      const auto layout =
          FigureCards::accessoriesLayout(width_, gap, Tokens::customization().scale(),
                                         std::max(500.0, SecondaryFiguresCardView::neededWidth(figures, 3)),
                                         SecondaryFiguresCardView::neededWidth(figures, 2));
      if (layout != L::stacked) columns = layout == L::wideBeside ? 3 : 2;
      row_->setSpacing(static_cast<int>(gap));
      row_->setDirection(layout == L::stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
      accessories_->setFixedWidth(
          static_cast<int>(layout == L::narrowBeside ? Tokens::Layout::narrowCardWidth() : 280));
      accessories_->setShowsBars(layout != L::narrowBeside);
    }
    accessories_->setAccessories(std::move(accessories));
  }
  grid_->setFigures(std::move(figures), columns);
}

void LiveSecondaryFiguresView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  width_ = event->size().width();
  refresh();
}

}  // namespace ombrelith::ui

/*
 * Shows a year of days as a grid of shaded squares, with the selected day's hours and busiest apps
 * below it, and a timeline when services and an app history are given. The card owns the model;
 * the grid, legend, hour chart and accessible element hold references to it. Clicks, arrow keys
 * and buttons call the model, and the card listens to two of its signals: changed refreshes texts,
 * shading and buttons in place, while dayLoaded rebuilds the hour chart and app list. Showing the
 * card starts the model.
 */
#include "UI/Shared/Day/YearCalendarCard.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Day/DayTimelineView.h"
#include "UI/Shared/Day/YearCalendarLayout.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// Two parts side by side, the first taking the room the second leaves, or,
// when their natural widths do not fit, the second under the first at the
// leading edge. The least width is the stacked one, so a narrow page gets
// the stacked parts instead of a card wider than itself.
class YearSideBySideLayout final : public QLayout {
 public:
  YearSideBySideLayout(int spacing, int stackedSpacing) : spacing_(spacing), stackedSpacing_(stackedSpacing) {}
  // The layout owns its items. Deleting an item does not delete the widget it wraps; that belongs
  // to its parent widget.
  ~YearSideBySideLayout() override {
    while (auto* item = takeAt(0)) delete item;
  }

  // Takes a nested layout as a part. addChildLayout sets the parent and adopts the widgets inside;
  // addItem alone would just put it in the list. Plain widgets come in through addWidget.
  void addPart(QLayout* layout) {
    addChildLayout(layout);
    addItem(layout);
  }
  // Expects a width without margins. Hints of 300 and 200 with a spacing of 8 need 508, so the
  // parts stack at 507 and stand side by side at 508.
  bool stacks(int width) const {
    return items_.size() == 2 && items_[0]->sizeHint().width() + spacing_ + items_[1]->sizeHint().width() > width;
  }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return static_cast<int>(items_.size()); }
  // value gives null for an index out of range, which is how code walking a QLayout finds its end.
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  // Ownership of the item passes to the caller. The range test is needed because QList::takeAt
  // demands a valid index, while QLayout callers keep asking until they get null.
  QLayoutItem* takeAt(int index) override {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
  }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  // Stacking makes the card taller as it gets narrower, so the parent has to ask for the height at
  // a given width.
  bool hasHeightForWidth() const override { return true; }
  // Measures with the same shape function that setGeometry places with, so the height asked for
  // and the room used agree.
  int heightForWidth(int width) const override {
    const QMargins margins = contentsMargins();
    return shape(width - margins.left() - margins.right()).height + margins.top() + margins.bottom();
  }
  QSize sizeHint() const override {
    QSize size;
    for (const auto* item : items_) {
      const QSize hint = item->sizeHint();
      // Natural size of the side-by-side form. Spacing is added once some width is there, so it
      // falls between parts and not before the first.
      size = {size.width() + (size.width() > 0 ? spacing_ : 0) + hint.width(), std::max(size.height(), hint.height())};
    }
    return size.grownBy(contentsMargins());
  }
  QSize minimumSize() const override {
    QSize size;
    for (const auto* item : items_) size = size.expandedTo(item->minimumSize());
    return size.grownBy(contentsMargins());
  }
  void setGeometry(const QRect& rect) override {
    // The base class stores the rectangle, which contentsRect reads later when the card asks
    // whether its parts stack.
    QLayout::setGeometry(rect);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    const auto parts = shape(inner.width());
    for (std::size_t i = 0; i < parts.rects.size(); ++i)
      items_[static_cast<qsizetype>(i)]->setGeometry(parts.rects[i].translated(inner.topLeft()));
  }

 private:
  // Rectangles are relative to the inner top left corner; setGeometry moves them into place.
  struct Shape {
    std::vector<QRect> rects;
    int height = 0;
  };
  static int partHeight(const QLayoutItem& item, int width) {
    return item.hasHeightForWidth() ? item.heightForWidth(width) : item.sizeHint().height();
  }
  // Places one part over the full width, or two parts stacked or side by side. Other counts give
  // no rectangles and a height of 0, so the layout is meant for two parts at most.
  Shape shape(int width) const {
    Shape parts;
    if (items_.size() == 1) {
      parts.height = partHeight(*items_[0], width);
      parts.rects.emplace_back(0, 0, width, parts.height);
    } else if (items_.size() == 2 && stacks(width)) {
      const int first = partHeight(*items_[0], width);
      // Stacked, the second part keeps its natural width, or its minimum if that is larger, but
      // never exceeds the width at hand.
      const int secondWidth =
          std::min(width, std::max(items_[1]->sizeHint().width(), items_[1]->minimumSize().width()));
      const int second = partHeight(*items_[1], secondWidth);
      parts.rects = {QRect(0, 0, width, first), QRect(0, first + stackedSpacing_, secondWidth, second)};
      parts.height = first + stackedSpacing_ + second;
    } else if (items_.size() == 2) {
      // The second part takes its natural width at the trailing edge and the first gets the rest:
      // at 600 wide with a spacing of 8 and a second part of 200, the first is 392 wide and the
      // second starts at 400. Both get the height of the taller one.
      const int secondWidth = items_[1]->sizeHint().width();
      const int firstWidth = std::max(0, width - spacing_ - secondWidth);
      parts.height = std::max(partHeight(*items_[0], firstWidth), partHeight(*items_[1], secondWidth));
      parts.rects = {QRect(0, 0, firstWidth, parts.height), QRect(width - secondWidth, 0, secondWidth, parts.height)};
    }
    return parts;
  }

  QList<QLayoutItem*> items_;
  int spacing_;
  int stackedSpacing_;
};

namespace {

// Strength of the label colour for squares at level 0; the value below replaces it when contrast
// is increased.
constexpr double yearEmptyOpacity = 0.07;
constexpr double yearEmptyOpacityIncreased = 0.14;
constexpr double yearLegendSquare = 10;

// Replaces the colour's own alpha instead of scaling it. The clamp keeps the value in the range
// that setAlphaF accepts.
QColor yearWithAlpha(QColor color, double alpha) {
  color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return color;
}

// A symbol drawn in the label colour, fainter when its button is off: the
// theme's symbolic icons do not follow a dark scheme by themselves.
QIcon yearSymbolIcon(std::string_view symbol, ColorScheme scheme) {
  QIcon icon;
  for (const auto& [mode, alpha] : {std::pair{QIcon::Normal, 1.0}, std::pair{QIcon::Disabled, 0.3}}) {
    // 32 pixels at a ratio of 2 make a drawing area of 16 by 16, so the 12-point symbol has a
    // margin of 2 on each side. The ratio is set before the painter opens, because the painter
    // takes its coordinates from it.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The colour is baked into the pixmap, so an icon keeps the scheme it was made with.
    QColor tint = Tokens::Colors::label(scheme);
    tint.setAlphaF(static_cast<float>(alpha));
    Symbols::paint(painter, symbol, QRectF(2, 2, 12, 12), tint);
    // Painting has to end before the pixmap is handed to the icon, since a pixmap should not be
    // copied while a painter is active on it.
    painter.end();
    icon.addPixmap(pixmap, mode);
  }
  return icon;
}

QColor yearTint(CalendarMetric choice, ColorScheme scheme) {
  return Tokens::Colors::metric(CalendarMetrics::tab(choice), scheme);
}

// "Less ▢▢▢▢ More" at the card's trailing edge: the four shading levels.
class YearCalendarLegend : public QWidget {
 public:
  explicit YearCalendarLegend(YearCalendarModel& model) : model_(model) {
    // the calendar reads its days itself.
    markDecorative(this);
    setFont(Tokens::Typography::caption2());
    // Translator: Year calendar legend: lighter squares
    less_ = QString::fromStdString(uiText("Less"));
    // Translator: Year calendar legend: stronger squares
    more_ = QString::fromStdString(uiText("More"));
    setAccessibleName(QString());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    // Two words, four squares and five gaps: one after the first word, three between squares and
    // one before the last word. Another shading level would need both numbers raised.
    const double width = metrics.horizontalAdvance(less_) + metrics.horizontalAdvance(more_) + 4 * yearLegendSquare +
                         5 * Tokens::Spacing::xs;
    return {static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(std::max(metrics.height(), 10.0)))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    painter.setFont(font());
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    const QFontMetricsF metrics(font());
    double x = 0;
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(less_) + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     less_);
    x += metrics.horizontalAdvance(less_) + Tokens::Spacing::xs;
    // Read from the model at each paint, so the card just has to call update when the metric
    // changes.
    const QColor tint = yearTint(model_.choice(), scheme);
    // The grid builds its fills from the same list, which keeps the legend's squares in step with
    // it. The shade for days without a level is not shown here.
    for (const double opacity : YearCalendarModel::levelOpacity) {
      QPainterPath square;
      square.addRoundedRect(QRectF(x, (height() - yearLegendSquare) / 2, yearLegendSquare, yearLegendSquare),
                            Tokens::Radius::tight, Tokens::Radius::tight);
      painter.fillPath(square, yearWithAlpha(tint, opacity));
      x += yearLegendSquare + Tokens::Spacing::xs;
    }
    painter.drawText(QRectF(x, 0, metrics.horizontalAdvance(more_) + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     more_);
  }

 private:
  YearCalendarModel& model_;
  QString less_, more_;
};

// The selected day's hours: one bar per hour of the day, on an axis that
// spans the whole calendar day with a mark every six hours.
class YearDayHourChart : public QWidget {
 public:
  // The day is fixed for the life of the chart; for another day rebuildDay makes a new one. Bins
  // and metric are read from the model at paint time.
  YearDayHourChart(const YearCalendarModel& model, core::Date day) : model_(model), day_(day) {
    setAccessibleName(QString::fromStdString(model_.caption(day_)));
    setFixedHeight(static_cast<int>(YearCalendarCard::chartHeight));
    setMinimumWidth(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    const auto& calendar = model_.calendar();
    const QFont font = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // A choice can stand for several metrics; the first one decides how the axis is written, so
    // the list must not be empty.
    const auto metric = CalendarMetrics::metrics(model_.choice()).front();
    const auto& bins = model_.dayBins();
    double top = 0;
    for (const auto& bin : bins) top = std::max(top, bin.average);
    // When every bin is 0 the axis runs to 1, which gives the ticks a range to divide.
    const auto ticks = ChartKit::niceTicks(0, top > 0 ? top : 1, 3);
    double labelWidth = 0;
    std::vector<QString> tickTexts;
    for (const double tick : ticks) {
      tickTexts.push_back(QString::fromStdString(std::isfinite(tick) ? core::Formatters::axis(tick, metric) : "–"));
      // The widest tick text is measured before the plot is laid out, because the plot gives up
      // that much room at its right edge.
      labelWidth = std::max(labelWidth, metrics.horizontalAdvance(tickTexts.back()));
    }
    // Half a line stays free on top, as tick labels are centred on their grid lines, and a full
    // line below for the hours. With a line height of 12 the plot starts at 6 and ends 16 above
    // the bottom edge. The lower bounds of 10 keep the plot from turning inside out in a tiny
    // widget.
    const QRectF plot(0, metrics.height() / 2, std::max(10.0, width() - labelWidth - 6),
                      std::max(10.0, height() - metrics.height() * 1.5 - 4));
    // The next calendar day ends the axis, so a day with a clock change can span 23 or 25 hours.
    // The 24-hour fallback below keeps the axis from being empty or reversed.
    core::Date end = calendar.addingDays(day_, 1);
    if (!(end > day_)) end = day_ + std::chrono::hours(24);
    const ChartKit::TimeScale xs{day_, end, plot};
    // The scale ends at the last tick instead of the largest bin, so the grid and the bars share
    // one range.
    const ChartKit::ValueScale ys{0, ticks.empty() ? 1 : ticks.back(), plot};

    const QColor grid = Tokens::Colors::separator(scheme);
    painter.setPen(QPen(grid, 0.5));
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const double y = ys.y(ticks[i]);
      painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    const auto parts = calendar.parts(day_);
    std::vector<std::pair<double, QString>> marks;
    // Each mark is built from the clock hour, not by adding six hours to the start, so 12 stays
    // noon when the clock changes that morning. Marks that fall outside the day are left out.
    for (const int hour : {0, 6, 12, 18}) {
      const auto at = calendar.date(parts.year, parts.month, parts.day, hour);
      if (at < day_ || !(at < end)) continue;
      marks.emplace_back(xs.x(at), QString::fromStdString(HistoryDates::skeleton(at, calendar, u"j")));
    }
    // The lines are drawn before the bars, which then cover them. The texts wait for the last
    // step, as they need another pen.
    for (const auto& [x, text] : marks) painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));

    const QColor tint = yearTint(model_.choice(), scheme);
    for (const auto& bin : bins) {
      const double left = xs.x(bin.start), right = xs.x(bin.end);
      // A fifth of the bin's width, at most 2 points: a bin 5 wide leaves a gap of 1, one 20 wide
      // a gap of 2.
      const double gap = std::min(2.0, (right - left) * 0.2);
      // Negative averages are drawn as 0, and the right edge lies at least half a point past the
      // left one, so very narrow bins still show.
      const QRectF bar(QPointF(left + gap / 2, ys.y(std::max(0.0, bin.average))),
                       QPointF(std::max(left + gap / 2 + 0.5, right - gap / 2), ys.y(0)));
      painter.fillRect(bar, tint);
    }

    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    for (std::size_t i = 0; i < ticks.size(); ++i)
      painter.drawText(
          QRectF(plot.right() + 4, ys.y(ticks[i]) - metrics.height() / 2, labelWidth + 2, metrics.height()),
          Qt::AlignLeft | Qt::AlignVCenter, tickTexts[i]);
    for (const auto& [x, text] : marks)
      painter.drawText(QRectF(x + 2, plot.bottom() + 2, 80, metrics.height()), Qt::AlignLeft | Qt::AlignTop, text);
  }

 private:
  const YearCalendarModel& model_;
  core::Date day_;
};

// The grid for assistive technology: one adjustable element labelled "Year
// calendar" whose value is the selected day's caption.
class YearCalendarAccessible : public QAccessibleWidget {
 public:
  YearCalendarAccessible(QWidget* widget, YearCalendarModel& model)
      : QAccessibleWidget(widget, QAccessible::Slider), model_(model) {}

  QString text(QAccessible::Text t) const override {
    // Translator: Year calendar: the grid's accessibility label
    if (t == QAccessible::Name) return QString::fromStdString(uiText("Year calendar"));
    if (t == QAccessible::Value) return QString::fromStdString(model_.caption(model_.selected()));
    return QAccessibleWidget::text(t);
  }
  // Reports no children, so assistive technology treats the grid as one element and does not walk
  // into it.
  int childCount() const override { return 0; }
  QStringList actionNames() const override {
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
  }
  // Both actions go through the model, so the card follows them as it follows a click. Other names
  // do nothing here.
  void doAction(const QString& name) override {
    if (name == QAccessibleActionInterface::increaseAction()) model_.adjust(1);
    if (name == QAccessibleActionInterface::decreaseAction()) model_.adjust(-1);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  YearCalendarModel& model_;
};

// Qt offers class names to each installed factory, and null means that this one does not apply.
// The text must match the grid's full class name, namespace included, so renaming the class means
// changing it here too.
QAccessibleInterface* yearCalendarAccessibleFactory(const QString& className, QObject* object) {
  if (className != QLatin1String("ombrelith::ui::YearCalendarGrid") || !object) return nullptr;
  auto* grid = qobject_cast<YearCalendarGrid*>(object);
  auto* card = grid ? qobject_cast<YearCalendarCard*>(grid->parentWidget()) : nullptr;
  // The model is reached through the card, so this climbs from the grid's parent until it meets
  // one. A grid outside a card gets no special interface.
  for (QWidget* up = grid ? grid->parentWidget() : nullptr; up && !card; up = up->parentWidget())
    card = qobject_cast<YearCalendarCard*>(up);
  if (!grid || !card) return nullptr;
  return new YearCalendarAccessible(grid, card->model());
}

}  // namespace

// ---- Grid ----------------------------------------------------------------------

YearCalendarGrid::YearCalendarGrid(YearCalendarModel& model, const YearCalendarCard& card, QWidget* parent)
    : QWidget(parent), model_(model), card_(card) {
  // A static initialiser runs once per process, so the factory is registered with the first grid
  // and not again for later ones.
  static const bool installed = [] {
    QAccessible::installFactory(yearCalendarAccessibleFactory);
    return true;
  }();
  (void)installed;
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setFont(Tokens::Typography::caption2());
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(&model_, &YearCalendarModel::changed, this, [this] { update(); });
}

// The width left beside the weekday labels is divided among the columns to get the pitch, which is
// held between the smallest and largest allowed. Beyond the width that reaches the largest pitch,
// the height stops growing.
int YearCalendarGrid::heightForWidth(int width) const {
  const double pitch = std::clamp((width - YearCalendarLayout::labelColumnWidth - 1) / YearCalendarLayout::columns,
                                  YearCalendarLayout::smallestPitch, YearCalendarLayout::largestPitch);
  return static_cast<int>(std::ceil(pitch * YearCalendarLayout::rows + YearCalendarLayout::labelRowHeight));
}

QSize YearCalendarGrid::sizeHint() const { return {930, heightForWidth(930)}; }

QSize YearCalendarGrid::minimumSizeHint() const { return {200, heightForWidth(200)}; }

void YearCalendarGrid::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  const bool increased = card_.contrast() == Contrast::increased;
  // The mouse handlers build the layout from these same three inputs, so a pointer position is
  // matched against the squares as painted. Change the inputs in all places together.
  const auto layout = YearCalendarLayout::make(width(), model_.now(), model_.calendar());

  painter.setFont(font());
  painter.setPen(Tokens::Colors::secondaryLabel(scheme));
  const QFontMetricsF metrics(font());
  // The vertical position is the text's baseline, so using the ascent puts the top of the labels
  // at the widget's upper edge.
  for (const auto& label : layout.monthLabels)
    painter.drawText(QPointF(label.position, metrics.ascent()), QString::fromStdString(label.text));
  for (const auto& label : layout.weekdayLabels)
    painter.drawText(
        QRectF(0, label.position - metrics.height() / 2, YearCalendarLayout::labelColumnWidth, metrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(label.text));

  const QColor tint = yearTint(model_.choice(), scheme);
  const QColor primary = Tokens::Colors::label(scheme);
  // Based on the label colour and not the tint, so a day without a level differs in hue from a
  // faint one.
  const QColor empty = yearWithAlpha(primary, increased ? yearEmptyOpacityIncreased : yearEmptyOpacity);
  const double maximum = model_.yearMaximum();
  const double radius = 0.2 * layout.side;
  const auto& values = model_.values();
  // One brush per level, set only when it changes: the grid repaints on
  // every pointer move.
  std::array<QBrush, 5> fills{QBrush(empty)};
  // Entry 0 stays the empty shade, so level 1 takes the first opacity and level 4 the last.
  for (std::size_t level = 1; level < fills.size(); ++level)
    fills[level] = QBrush(yearWithAlpha(tint, YearCalendarModel::levelOpacity[level - 1]));
  painter.setPen(increased ? QPen(yearWithAlpha(primary, 0.25), 0.5) : QPen(Qt::NoPen));
  // No level is -1, so the first square is sure to set its brush.
  int brushLevel = -1;
  for (const auto& cell : layout.cells) {
    const auto found = values.find(cell.day);
    // A day missing from the values counts as level 0. The result indexes fills, so it has to stay
    // between 0 and 4.
    const int level = found == values.end() ? 0 : YearCalendarModel::level(found->second.average, maximum);
    if (level != brushLevel) {
      painter.setBrush(fills[static_cast<std::size_t>(level)]);
      brushLevel = level;
    }
    painter.drawRoundedRect(QRectF(layout.left(cell), layout.top(cell), layout.side, layout.side), radius, radius);
  }
  painter.setBrush(Qt::NoBrush);
  // Stroked after all the squares, so that no neighbour paints over the outline. A selected day
  // without a square in this layout gets none.
  if (const auto& selected = model_.selected())
    if (const auto cell = layout.cell(*selected)) {
      QPainterPath path;
      path.addRoundedRect(QRectF(layout.left(*cell), layout.top(*cell), layout.side, layout.side), radius, radius);
      painter.strokePath(path, QPen(primary, 1.5));
    }
}

void YearCalendarGrid::mouseMoveEvent(QMouseEvent* event) {
  const auto layout = YearCalendarLayout::make(width(), model_.now(), model_.calendar());
  // Passed on even when no day lies under the pointer, which clears the previous hover.
  model_.setHovered(layout.day(event->position().x(), event->position().y()));
}

void YearCalendarGrid::mousePressEvent(QMouseEvent* event) {
  // Any button moves the keyboard focus here, so the arrow keys work after a click, but just the
  // left one selects a day.
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  const auto layout = YearCalendarLayout::make(width(), model_.now(), model_.calendar());
  if (const auto day = layout.day(event->position().x(), event->position().y())) model_.select(*day);
}

// No more move events arrive once the pointer is outside, so the hover has to be cleared here.
void YearCalendarGrid::leaveEvent(QEvent*) { model_.setHovered(std::nullopt); }

void YearCalendarGrid::keyPressEvent(QKeyEvent* event) {
  std::optional<YearCalendarModel::Arrow> arrow;
  switch (event->key()) {
    case Qt::Key_Left:
      arrow = YearCalendarModel::Arrow::left;
      break;
    case Qt::Key_Right:
      arrow = YearCalendarModel::Arrow::right;
      break;
    case Qt::Key_Up:
      arrow = YearCalendarModel::Arrow::up;
      break;
    case Qt::Key_Down:
      arrow = YearCalendarModel::Arrow::down;
      break;
    default:
      break;
  }
  // The key is consumed only if the model reports that it handled the arrow. Otherwise it is
  // ignored below, as other keys are.
  if (arrow && model_.handleArrow(*arrow)) {
    event->accept();
    return;
  }
  event->ignore();  // passes on to the page
}

// ---- Card ----------------------------------------------------------------------

YearCalendarCard::YearCalendarCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices* services,
                                   AppHistoryModel* appHistory, core::LocalCalendar calendar, QWidget* parent)
    : QWidget(parent), services_(services) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  // Without services the model gets an empty runner and no navigation, so the card can be built
  // from a store alone.
  ownedModel_ =
      std::make_unique<YearCalendarModel>(std::move(store), services ? services->runner() : YearCalendarModel::Runner{},
                                          services ? &services->navigation() : nullptr, std::move(calendar));
  model_ = ownedModel_.get();
  if (services_) {
    // The signal tells of later changes only, so the current generation is set once by hand.
    model_->setGeneration(services_->historyGeneration());
    connect(services_, &PageServices::historyGenerationChanged, this,
            [this] { model_->setGeneration(services_->historyGeneration()); });
  }

  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(static_cast<int>(Tokens::Spacing::m));

  // Header: the figure, then the caption at the trailing edge, or under
  // the figure where both do not fit on one line.
  header_ = new YearSideBySideLayout(static_cast<int>(Tokens::Spacing::s), static_cast<int>(Tokens::Spacing::xs));
  auto* picker = new QWidget;
  // Translator: Year calendar: which figure colors the days
  picker->setAccessibleName(QString::fromStdString(uiText("Metric")));
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  auto* group = new QButtonGroup(picker);
  group->setExclusive(true);
  // The buttons are stored in the order of allCases, and followModel looks them up by the numeric
  // value of the choice. Both orders must stay the same, counting from 0.
  for (const auto choice : core::allCases<CalendarMetric>()) {
    auto* segment = new QPushButton(QString::fromStdString(CalendarMetrics::title(choice)));
    segment->setCheckable(true);
    segment->setChecked(choice == model_->choice());
    segment->setFont(Tokens::Typography::subheadline());
    group->addButton(segment);
    segments->addWidget(segment);
    choices_.push_back(segment);
    // Bound to clicked and not to toggled, because followModel calls setChecked, which does not
    // emit clicked. The model's own changes therefore do not come back to it as new choices.
    connect(segment, &QPushButton::clicked, this, [this, choice] { model_->setChoice(choice); });
  }
  picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  header_->addWidget(picker);
  caption_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  caption_->setTextFormat(Qt::PlainText);
  header_->addWidget(caption_);
  // The header had no parent widget until now; adding it to the column makes the card the parent
  // of the picker and the caption.
  column->addLayout(header_);

  grid_ = new YearCalendarGrid(*model_, *this);
  // This also gives the grid its parent, which the accessibility factory needs in order to find
  // the card.
  column->addWidget(grid_);

  auto* legendRow = new QHBoxLayout;
  legendRow->addStretch(1);
  legend_ = new YearCalendarLegend(*model_);
  legendRow->addWidget(legend_);
  column->addLayout(legendRow);

  column->addWidget(cardDivider(Qt::Horizontal, scheme));

  // The selected day's detail.
  detail_ = new QWidget;
  auto* detailColumn = new QVBoxLayout(detail_);
  detailColumn->setContentsMargins(0, 0, 0, 0);
  detailColumn->setSpacing(static_cast<int>(Tokens::Spacing::m));
  // The day's hours and title, then its busiest apps beside them, or under
  // them on a narrow card.
  detailRow_ = new YearSideBySideLayout(static_cast<int>(Tokens::Spacing::l), static_cast<int>(Tokens::Spacing::m));
  auto* left = new QVBoxLayout;
  left->setSpacing(static_cast<int>(Tokens::Spacing::s));
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(static_cast<int>(Tokens::Spacing::s));
  dayTitle_ = cardLabel("", Tokens::Typography::headline(), false);
  titleRow->addWidget(dayTitle_);
  titleRow->addStretch(1);
  titleRow->addSpacing(static_cast<int>(Tokens::Spacing::m));
  const auto makeStep = [&](const std::string& text, std::string_view symbol) {
    auto* button = new QToolButton;
    button->setIcon(yearSymbolIcon(symbol, scheme));
    button->setToolTip(QString::fromStdString(text));
    button->setAccessibleName(QString::fromStdString(text));
    button->setAutoRaise(true);
    return button;
  };
  previous_ = makeStep(uiText("Previous Day"), "chevron.left");
  // Translator: Year calendar: go back to today
  auto* todayButton = new QPushButton(QString::fromStdString(uiText("Today")));
  todayButton->setFont(Tokens::Typography::subheadline());
  today_ = todayButton;
  next_ = makeStep(uiText("Next Day"), "chevron.right");
  for (auto* button : {previous_, today_, next_}) titleRow->addWidget(button);
  connect(previous_, &QAbstractButton::clicked, this, [this] { model_->previousDay(); });
  connect(today_, &QAbstractButton::clicked, this, [this] { model_->goToToday(); });
  connect(next_, &QAbstractButton::clicked, this, [this] { model_->nextDay(); });
  left->addLayout(titleRow);
  chartColumn_ = new QVBoxLayout;
  chartColumn_->setContentsMargins(0, 0, 0, 0);
  left->addLayout(chartColumn_);
  left->addStretch(1);
  detailRow_->addPart(left);
  auto* apps = new QWidget;
  // The fixed width keeps the apps part the same whatever the app names are, so whether the row
  // stacks does not depend on them.
  apps->setFixedWidth(static_cast<int>(appsWidth));
  appsColumn_ = new QVBoxLayout(apps);
  appsColumn_->setContentsMargins(0, 0, 0, 0);
  appsColumn_->setSpacing(static_cast<int>(Tokens::Spacing::s));
  detailRow_->addWidget(apps);
  detailColumn->addLayout(detailRow_);
  // The timeline needs both the services and the app history. Later code tests timeline_ before
  // using it.
  if (services_ && appHistory) {
    timelineDivider_ = cardDivider(Qt::Horizontal, scheme);
    detailColumn->addWidget(timelineDivider_);
    timeline_ = new DayTimelineView(*services_, services_->metrics(), *appHistory);
    detailColumn->addWidget(timeline_);
  }
  column->addWidget(detail_);

  connect(model_, &YearCalendarModel::changed, this, &YearCalendarCard::followModel);
  connect(model_, &YearCalendarModel::dayLoaded, this, &YearCalendarCard::rebuildDay);
  // Both handlers run once by hand, so that the card shows the model's present state without
  // waiting for a signal. By now the widgets they touch exist.
  followModel();
  rebuildDay();
  // Comes after the grid is made, as setContrast repaints it.
  followContrast(this, [this](Contrast contrast) { setContrast(contrast); });
}

// Asks about the width without margins, as the layout does when placing its parts, so the answer
// matches what is shown once the layout has been placed.
bool YearCalendarCard::stacksHeader() const { return header_->stacks(header_->contentsRect().width()); }

bool YearCalendarCard::stacksDetail() const { return detailRow_->stacks(detailRow_->contentsRect().width()); }

void YearCalendarCard::setContrast(Contrast contrast) {
  if (contrast == contrast_) return;
  contrast_ = contrast;
  // The grid reads the contrast from the card while painting, so it has to be repainted along with
  // it.
  grid_->update();
  update();
}

void YearCalendarCard::setStore(std::shared_ptr<core::DailyHistoryStore> store) { model_->setStore(std::move(store)); }

void YearCalendarCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void YearCalendarCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Started here and not in the constructor, so a card that is never shown does not call start.
  // Each further show event calls it again.
  model_->start();
}

void YearCalendarCard::followModel() {
  caption_->setText(QString::fromStdString(model_->caption()));
  legend_->update();
  grid_->update();
  const auto choice = static_cast<std::size_t>(model_->choice());
  // The bounds test protects the lookup by enum value. Checking one button unchecks the others,
  // since the group is exclusive.
  if (choice < choices_.size() && !choices_[choice]->isChecked()) choices_[choice]->setChecked(true);
  const auto& selected = model_->selected();
  // Without a selection the whole detail is hidden and its widgets keep their last texts, which
  // the return below leaves untouched.
  detail_->setVisible(selected.has_value());
  if (!selected) return;
  dayTitle_->setText(QString::fromStdString(model_->dayTitle(*selected)));
  previous_->setEnabled(model_->canGoPrevious());
  today_->setEnabled(!model_->isTodaySelected());
  next_->setEnabled(model_->canGoNext());
  // This handler runs for every change the model announces, so the days are compared first.
  // Otherwise the timeline would be given the same day over and over.
  if (timeline_ && timeline_->model().day() != *selected) timeline_->model().setDay(*selected);
}

void YearCalendarCard::rebuildDay() {
  const auto clear = [](QLayout* layout) {
    // The widget goes first, because deleting the layout item does not delete it and the item is
    // the way to reach it. A stretch has no widget, and deleting null does nothing.
    while (auto* item = layout->takeAt(0)) {
      delete item->widget();
      delete item;
    }
  };
  clear(chartColumn_);
  clear(appsColumn_);
  const auto scheme = desktopColorScheme();
  // The chart needs bins and a day, and the selection is dereferenced only once both tests have
  // passed.
  if (!model_->dayBins().empty() && model_->selected()) {
    chartColumn_->addWidget(new YearDayHourChart(*model_, *model_->selected()));
  } else {
    auto* nothing = cardLabel(uiText("Nothing recorded this day."), Tokens::Typography::subheadline(), true);
    nothing->setAlignment(Qt::AlignCenter);
    // As tall as the chart it stands in for, so the detail does not jump when moving to a day
    // without data.
    nothing->setMinimumHeight(static_cast<int>(chartHeight));
    chartColumn_->addWidget(nothing);
  }
  // Translator: Year calendar: the selected day's top apps
  appsColumn_->addWidget(cardLabel(uiText("Busiest apps"), Tokens::Typography::subheadline(), true));
  // The same first metric as on the hour chart's axis, so both figures use one unit.
  const auto metric = CalendarMetrics::metrics(model_->choice()).front();
  for (const auto& total : model_->dayApps()) {
    auto* line = new QWidget;
    auto* items = new QHBoxLayout(line);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(static_cast<int>(Tokens::Spacing::s));
    items->addWidget(new AppIconView(total.app, Tokens::IconSize::small));
    // The stretch gives the name the spare width and lets it be shortened, while the value beside
    // it stays whole.
    items->addWidget(new CardElidedLabel(total.app.name, Tokens::Typography::subheadline(), false, Qt::ElideRight), 1);
    items->addSpacing(static_cast<int>(Tokens::Spacing::s));
    items->addWidget(cardLabel(core::Formatters::metric(total.value, metric),
                               cardDigitsFont(Tokens::Typography::subheadline()), true));
    appsColumn_->addWidget(line);
  }
  if (model_->dayApps().empty()) {
    // Translator: Year calendar: the selected day has no per-app figures
    auto* none = cardLabel(uiText("No apps recorded this day"), Tokens::Typography::subheadline(), true);
    QPalette palette = none->palette();
    palette.setColor(QPalette::WindowText, yearWithAlpha(Tokens::Colors::secondaryLabel(scheme), 0.6));
    none->setPalette(palette);
    appsColumn_->addWidget(none);
  }
  // Keeps the lines together at the top when the column is taller than its content. The next
  // rebuild removes it along with them.
  appsColumn_->addStretch(1);
}

std::vector<std::string> YearCalendarCard::detailTexts() const {
  std::vector<std::string> texts;
  // Asks whether the detail would be visible within the card, so the result does not depend on the
  // card itself being on screen. The cast is needed because isVisibleTo takes a non-const pointer.
  if (!detail_->isVisibleTo(const_cast<YearCalendarCard*>(this))) return texts;
  texts.push_back(dayTitle_->text().toStdString());
  // The title was put first by hand, so it is passed over here, as are empty labels and those
  // inside the timeline.
  for (auto* label : detail_->findChildren<QLabel*>())
    if (label != dayTitle_ && !label->text().isEmpty() && !(timeline_ && timeline_->isAncestorOf(label)))
      texts.push_back(label->text().toStdString());
  return texts;
}

}  // namespace ombrelith::ui

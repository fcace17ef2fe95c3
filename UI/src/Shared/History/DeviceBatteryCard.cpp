/*
 * Shows the battery history of connected accessories, one row each with symbol, name, latest
 * level, a short insight and a chart. The card reloads on a timer, on a new history generation and
 * on a change of range; reload() fetches the devices through the services' runner and refresh()
 * rebuilds the rows from what is held. Each row gives its DeviceBatteryChart a copy of the device,
 * so a chart doesn't depend on the card's list after it is built. The text helpers and the
 * low-battery rule come first because both the card and the chart use them.
 */
#include "UI/Shared/History/DeviceBatteryCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/LongLines.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace DeviceBatteryTexts {

// The store is asked for whole days, so part of a day is rounded up: 12 hours become 1 day and 36
// hours become 2. The chart cuts the surplus readings off again when it draws.
std::int64_t days(core::HistoryRange range) {
  const double seconds = core::toSeconds(std::chrono::duration_cast<core::Duration>(core::duration(range)));
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(seconds / 86'400)));
}

std::string insightText(const core::DeviceBatteryInsight& insight, core::Date now) {
  std::string text;
  if (insight.lastCharged) text = uiText("Charged %@", HistoryDates::relative(*insight.lastCharged, now));
  if (insight.daysLeft) {
    // Never promises less than an hour: 0.02 days are 1,728 seconds and are raised to 3,600, which
    // reads "1 hour". From a full day on, days are rounded, so 1.5 days read "2 days", while 0.9
    // days read "22 hours".
    const double seconds = std::max(*insight.daysLeft * 86'400, 3'600.0);
    // One unit: days from a day on, else hours.
    const auto left = seconds >= 86'400
                          ? uiPlural("%lld day", "%lld days", static_cast<std::int64_t>(std::round(seconds / 86'400)))
                          : uiPlural("%lld hour", "%lld hours", static_cast<std::int64_t>(std::round(seconds / 3'600)));
    // The separator goes in only when the charging part came first, so a forecast on its own
    // doesn't start with a dot.
    if (!text.empty()) text += " · ";
    text += uiText("about %@ left", left);
  }
  // With neither a charge nor a forecast yet, the line explains how the readings come about
  // instead of staying blank.
  if (text.empty()) return uiText("Ombrelith notes the level every 10 minutes while it's connected.");
  return text;
}

// Looks at the last point, so the points must be in time order. Exactly 20% counts as low, and so
// does a device without readings, which the card shows at 0%. The test for empty has to come
// first, as back() needs an element.
bool isLow(const core::DeviceBatteryHistory& device) {
  return device.points.empty() || device.points.back().percent <= 20;
}

}  // namespace DeviceBatteryTexts

namespace {

// Used for both the row's symbol and its chart, so the two turn orange together.
QColor deviceColor(const core::DeviceBatteryHistory& device, ColorScheme scheme) {
  return DeviceBatteryTexts::isLow(device) ? Tokens::Colors::system(SystemColor::orange, scheme)
                                           : Tokens::Colors::metric(MetricTab::battery, scheme);
}

class DeviceSymbol : public QWidget {
 public:
  DeviceSymbol(std::string_view symbol, QColor tint) : symbol_(symbol), tint_(tint) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(22, 18);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol_, QRectF(2, 0, 18, 18), tint_);
  }

 private:
  // A view, not a copy: the characters behind it must live as long as the widget, as string
  // literals do.
  std::string_view symbol_;
  QColor tint_;
};

}  // namespace

// The moment is fixed when the chart is made, not when it is painted, so a repaint doesn't shift
// the curve against the readings.
DeviceBatteryChart::DeviceBatteryChart(core::DeviceBatteryHistory device, core::HistoryRange range, QWidget* parent)
    : QWidget(parent), device_(std::move(device)), range_(range), now_(core::ReferenceClock::now()) {
  setFixedHeight(90);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DeviceBatteryChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto scheme = desktopColorScheme();
  const auto calendar = core::LocalCalendar::current();
  QFont small = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
  painter.setFont(small);
  const QFontMetrics metrics(small);
  // Room for the widest label of the scale, plus a small gap, is kept free to the right of the
  // plot.
  const double labelWidth = metrics.horizontalAdvance(QStringLiteral("100%")) + 6;
  const double labelHeight = metrics.height() + 2;
  // With a label height of 14, the fixed 90 pixels leave a plot 72 high, with 4 above it for the
  // top label and the rest below for the time axis.
  const QRectF plot(0, 4, width() - labelWidth, height() - labelHeight - 4);
  const core::Date from = now_ - core::duration(range_);
  // Kept at 1 or more because xOf() divides by it.
  const double span = std::max(1.0, (now_ - from).count());
  // Time runs linearly from left to right: in a 24-hour range, a reading 6 hours after the start
  // sits a quarter of the way in.
  const auto xOf = [&](core::Date at) { return plot.left() + plot.width() * (at - from).count() / span; };
  // Qt counts y downwards, so the height is taken off the bottom: 0% lies on the bottom edge, 50%
  // halfway and 100% at the top. A level outside the scale is held at its edge.
  const auto yOf = [&](double percent) { return plot.bottom() - plot.height() * std::clamp(percent, 0.0, 100.0) / 100; };
  const QColor grid = Tokens::Colors::separator(scheme);
  const QColor labels = Tokens::Colors::secondaryLabel(scheme);
  for (const double value : {0.0, 50.0, 100.0}) {
    painter.setPen(QPen(grid, 0.5));
    painter.drawLine(QPointF(plot.left(), yOf(value)), QPointF(plot.right(), yOf(value)));
    painter.setPen(labels);
    painter.drawText(QRectF(plot.right() + 4, yOf(value) - labelHeight / 2, labelWidth, labelHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(core::Formatters::percent(value, 0)));
  }
  for (const auto at : HistoryStrip::axisValues(range_, from, now_, calendar)) {
    const double x = xOf(at);
    painter.setPen(QPen(grid, 0.5));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(labels);
    painter.drawText(QRectF(x + 2, plot.bottom() + 1, 120, labelHeight), Qt::AlignLeft | Qt::AlignTop,
                     QString::fromStdString(HistoryStrip::axisLabel(range_, at, calendar)));
  }
  // Only the points inside the scale: the 12-hour range reads a whole day.
  // A year of 10-minute readings puts about a hundred on each column of
  // pixels, and stroking them all cost far more than the frame allows: past
  // four readings a column, each column keeps its first, lowest, highest and
  // last reading, in time order, which draws the same line and area.
  QPolygonF shown;
  for (const auto& point : device_.points)
    if (point.at >= from && point.at <= now_) shown.append(QPointF(xOf(point.at), yOf(point.percent)));
  // A plot 300 pixels wide is thinned once it holds more than 1,200 points. The lower bound of 1
  // covers a widget no wider than its labels.
  const bool decimates = static_cast<double>(shown.size()) > 4 * std::max(1.0, plot.width());
  if (decimates) shown = LongLines::thinned(shown);
  // Set only after the grid and its labels are drawn, since the labels lie outside the plot and
  // would be cut off. From here on, the curve can't run over them.
  painter.setClipRect(plot);
  if (shown.empty()) return;
  QColor tint = deviceColor(device_, scheme);
  QColor fill = tint;
  fill.setAlphaF(0.15);
  // The quicker drawing is used only when x never steps back. Points out of time order take the
  // general path below.
  if (decimates &&
      std::is_sorted(shown.begin(), shown.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); })) {
    // Still thousands of points: drawn in pieces, the same pixels sooner.
    LongLines::fillBelow(painter, shown, plot.bottom(), fill);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(tint, 1.5));
    LongLines::stroke(painter, shown);
    return;
  }
  // Two paths from the same points: the line is open, while the area starts on the bottom edge,
  // follows the line and returns along the bottom. Stroking the area instead would also draw its
  // sides and base.
  QPainterPath line;
  QPainterPath area;
  bool started = false;
  double firstX = 0, lastX = 0;
  for (const auto& at : shown) {
    if (!started) {
      line.moveTo(at);
      area.moveTo(at.x(), plot.bottom());
      area.lineTo(at);
      firstX = at.x();
      started = true;
    } else {
      line.lineTo(at);
      area.lineTo(at);
    }
    lastX = at.x();
  }
  if (!started) return;
  area.lineTo(lastX, plot.bottom());
  area.lineTo(firstX, plot.bottom());
  // The fill goes down first and without a pen, so the line stays crisp on top and the area gets
  // no outline.
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawPath(area);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(tint, 1.5));
  painter.drawPath(line);
}

DeviceBatteryCard::DeviceBatteryCard(std::shared_ptr<core::DeviceBatteryStore> store, core::HistoryRange range,
                                     PageServices& services, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), range_(range), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  rows_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  rows_->setContentsMargins(pad, pad, pad, pad);
  rows_->setSpacing(16);
  timer_ = new QTimer(this);
  timer_->setInterval(DeviceBatteryTexts::reloadSeconds * 1000);
  connect(timer_, &QTimer::timeout, this, &DeviceBatteryCard::reload);
  timer_->start();
  connect(&services_, &PageServices::historyGenerationChanged, this, &DeviceBatteryCard::reload);
  // refresh() only reserves space at this point, as nothing has been loaded; the first rows come
  // with the answer to reload().
  refresh();
  reload();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &DeviceBatteryCard::refresh);
}

void DeviceBatteryCard::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  // No refresh() here: the rows of the old range stay up until the new answer arrives, so the card
  // doesn't go blank in between.
  reload();
}

void DeviceBatteryCard::reload() {
  // Without a store nothing is ever loaded, so loaded_ stays false and the card keeps its reserved
  // space.
  if (!store_) return;
  const auto pass = ++pass_;
  // Restarts the interval, so the next timed load comes a full period after this one, whatever set
  // it off.
  timer_->start();
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_, days = DeviceBatteryTexts::days(range_)] {
        auto answer = store->deviceBatteries(days);
        // A failed read counts as an empty list, which refresh() shows as no accessories.
        return answer ? std::move(*answer) : std::vector<core::DeviceBatteryHistory>{};
      },
      [this, pass](std::vector<core::DeviceBatteryHistory> devices) {
        // A result for an old range or generation is never stored.
        if (pass != pass_) return;
        devices_ = std::move(devices);
        loaded_ = true;
        refresh();
      });
}

void DeviceBatteryCard::refresh() {
  discardLayoutItems(*rows_);
  if (devices_.empty()) {
    // Nothing shows before the first answer.
    if (!loaded_) {
      // The same height as the note for an empty list below, so the card doesn't jump if the
      // answer turns out empty.
      rows_->addSpacing(140);
      return;
    }
    auto* empty = new QWidget;
    empty->setMinimumHeight(140);
    auto* column = new QVBoxLayout(empty);
    column->addStretch();
    column->addWidget(new CenteredIconLabel("airpodspro", QString::fromStdString(uiText("No accessories yet"))), 0,
                      Qt::AlignHCenter);
    auto* note = cardLabel(uiText("Bluetooth headphones, mice and keyboards that report their battery show up here "
                                  "with it over time."),
                           Tokens::Typography::subheadline(), true);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch();
    rows_->addWidget(empty);
    return;
  }
  const auto scheme = desktopColorScheme();
  // Taken once for all rows, so every insight and chart refers to the same moment.
  const auto now = core::ReferenceClock::now();
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const auto& device = devices_[i];
    // No readings show as 0%, in line with isLow(), which colours such a device orange.
    const double level = device.points.empty() ? 0 : device.points.back().percent;
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    auto* left = new QWidget;
    left->setFixedWidth(220);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new DeviceSymbol(accessorySymbol(device.kind), deviceColor(device, scheme)));
    // The name is what the device announces: plain text.
    title->addWidget(new CardElidedLabel(device.name, Tokens::Typography::headline(), false, Qt::ElideRight), 1);
    column->addLayout(title);
    column->addWidget(cardLabel(core::Formatters::percent(level, 0), cardDigitsFont(Tokens::Typography::figure(28)),
                                false));
    auto* insight = cardLabel(DeviceBatteryTexts::insightText(device.insight(now), now),
                              Tokens::Typography::subheadline(), true);
    insight->setWordWrap(true);
    // Limits the insight to two lines so that a long one can't push the row higher: a line spacing
    // of 16 gives 34 pixels.
    insight->setMaximumHeight(insight->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(insight);
    row->addWidget(left);
    auto* chart = new DeviceBatteryChart(device, range_);
    chart->setNow(now);
    chart->setAccessibleName(QString::fromStdString(device.name));
    // The chart is only painted, so a screen reader gets the device's name and the same insight
    // that stands beside it.
    chart->setAccessibleDescription(insight->text());
    row->addWidget(chart, 1);
    rows_->addLayout(row);
    // Dividers go between rows and not after the last: three devices get two.
    if (i + 1 < devices_.size()) rows_->addWidget(cardDivider(Qt::Horizontal, scheme));
  }
}

void DeviceBatteryCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui

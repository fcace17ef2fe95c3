/*
 * Shows the recorded Wi-Fi signal as a chart and the week's network sessions as a list, and keeps
 * both fresh while the card is visible. The card asks the model to load, the model's signals lead
 * to `rebuild`, and that replaces the summary, chart and list with new widgets made from the
 * model's current data. The text helpers turn readings and sessions into words and split readings
 * into unbroken runs for the chart. Loading repeats through a timer, and the counter `loop_` makes
 * sure that only the latest chain of passes goes on after the card is hidden, shown again or given
 * another span.
 */
#include "UI/Pages/Network/NetworkHistoryCard.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/LongLines.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/DiscardWidgets.h"

namespace ombrelith::ui {

using NetworkCardParts::Ink;

namespace NetworkHistoryTexts {

// Gives nothing for an empty list, which also keeps the division below from dividing by zero.
std::optional<std::string> signalSummary(const std::vector<core::WiFiReading>& readings) {
  if (readings.empty()) return std::nullopt;
  std::int64_t sum = 0;
  std::int64_t weak = 0;
  for (const auto& reading : readings) {
    // The clamp bounds what one absurd reading can add to the sum. The weak test below uses the
    // reading as it came.
    sum += std::clamp<std::int64_t>(reading.rssi, -1'000'000, 1'000'000);
    if (reading.rssi < weakBelow) ++weak;
  }
  // Whole-number division drops the fraction toward zero: -61 and -62 sum to -123 and average -61.
  const std::int64_t average = sum / static_cast<std::int64_t>(readings.size());
  auto text = uiText("Signal %@ dBm on average", core::Formatters::number(static_cast<double>(average), 0));
  // Each reading stands for one minute, so 5 weak readings give 300 seconds. Gaps in the recording
  // add nothing.
  if (weak > 0) text += uiText(", weak for %@", core::Formatters::duration(std::chrono::seconds(weak * 60)));
  return text;
}

// Splits the readings into stretches without a long gap, keeping their order. It compares
// neighbours only, so the input has to be sorted by time, oldest first.
std::vector<std::vector<core::WiFiReading>> runs(const std::vector<core::WiFiReading>& readings) {
  std::vector<std::vector<core::WiFiReading>> runs;
  for (const auto& reading : readings) {
    // The empty test must come first, since `back()` needs an existing run. A gap of exactly
    // `runBreakSeconds` still continues the run; only a longer one opens another.
    if (runs.empty() ||
        core::referenceSeconds(reading.at) - core::referenceSeconds(runs.back().back().at) > runBreakSeconds)
      runs.emplace_back();
    runs.back().push_back(reading);
  }
  return runs;
}

std::string timeText(const core::NetworkSession& session) {
  const auto start = HistoryDates::skeleton(session.start, core::LocalCalendar::current(), u"EEEjm");
  if (!session.end) return uiText("Since %@", start);
  // An end that lies before the start, as after a clock change, counts as a length of zero.
  const double seconds = std::max(0.0, core::referenceSeconds(*session.end) - core::referenceSeconds(session.start));
  return start + " \u00B7 " +
         core::Formatters::duration(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(seconds)));
}

std::string symbol(core::NetworkKind kind) {
  switch (kind) {
    case core::NetworkKind::wifi:
      return "wifi";
    case core::NetworkKind::ethernet:
      return "cable.connector";
    case core::NetworkKind::hotspot:
      return "personalhotspot";
    case core::NetworkKind::vpn:
      return "lock.shield";
    case core::NetworkKind::cellular:
      return "antenna.radiowaves.left.and.right";
    case core::NetworkKind::other:
      return "network";
    case core::NetworkKind::offline:
      return "wifi.slash";
    case core::NetworkKind::asleep:
      return "moon.zzz";
  }
  return "network";
}

}  // namespace NetworkHistoryTexts

// ---- Chart ---------------------------------------------------------------------

WiFiSignalChart::WiFiSignalChart(std::vector<core::WiFiReading> readings, QWidget* parent) : QWidget(parent) {
  // The time axis runs from the first reading to the last, so the list has to arrive in time
  // order.
  if (!readings.empty()) {
    from_ = core::referenceSeconds(readings.front().at);
    to_ = core::referenceSeconds(readings.back().at);
  }
  runs_ = NetworkHistoryTexts::runs(readings);
  // Hours across a day or less, days beyond, at whole local hours and days.
  if (to_ > from_) {
    // Wider spans get wider steps, to keep the marks few. Five hours are marked every 2 hours, 30
    // hours every 6, and exactly two days still every 6, because only a longer span switches to
    // days.
    const double span = to_ - from_;
    const bool days = span > 2 * 86'400;
    const double step = days ? 86'400 : (span > 12 * 3600 ? 6 * 3600 : (span > 3 * 3600 ? 3600 * 2 : 3600));
    const auto calendar = core::LocalCalendar::current();
    const auto offset = calendar.utcOffsetSeconds(core::dateFromReference(from_));
    // Rounds up to a whole step in local time, then shifts back. A first reading at 09:20 local
    // with a step of 7,200 seconds is 33,600 / 7,200 = 4.67 steps into the day, which rounds up to
    // 5, so the first mark stands at 10:00.
    for (double mark = std::ceil((from_ + offset) / step) * step - offset; mark <= to_; mark += step)
      marks_.emplace_back(mark, QString::fromStdString(HistoryDates::skeleton(core::dateFromReference(mark), calendar,
                                                                              days ? u"EEE" : u"j")));
  }
  setMinimumHeight(static_cast<int>(NetworkHistoryTexts::chartHeight));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QString::fromStdString(uiText("Wi-Fi signal over time")));
}

QSize WiFiSignalChart::sizeHint() const { return {400, static_cast<int>(NetworkHistoryTexts::chartHeight)}; }

// Paints from the runs and marks prepared in the constructor, so a repaint formats no dates. The
// order matters: grid and labels lie at the bottom, the signal above them, and the weak threshold
// on top.
void WiFiSignalChart::paintEvent(QPaintEvent*) {
  using namespace NetworkHistoryTexts;
  const auto scheme = desktopColorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto axisFont = Tokens::Typography::smallWhenScaled().value_or(Tokens::Typography::caption2());
  const QFontMetricsF metrics(axisFont);
  // Room kept free at the right for the dBm labels, measured on sample text in the axis font.
  const double labelWidth = metrics.horizontalAdvance(QStringLiteral("-90 dBm")) + 6;
  // At least one point each way, so a card squeezed very small never gives the plot a negative
  // size. The height leaves room below for the time labels.
  const QRectF plot(0, 4, std::max(1.0, width() - labelWidth), std::max(1.0, height() - metrics.height() - 8));
  // Maps `chartLowest` to the bottom edge and `chartHighest` to the top. Readings beyond either
  // are held at the edge instead of leaving the plot.
  const auto y = [&](double dBm) {
    return plot.bottom() -
           (std::clamp(dBm, chartLowest, chartHighest) - chartLowest) / (chartHighest - chartLowest) * plot.height();
  };
  // At least one second, so that `x` never divides by zero when the first and last readings share
  // a time or there are none.
  const double span = std::max(1.0, to_ - from_);
  const auto x = [&](double seconds) { return plot.left() + (seconds - from_) / span * plot.width(); };
  const auto grid = Tokens::Colors::separator(scheme);
  const auto secondary = Tokens::Colors::secondaryLabel(scheme);

  painter.setFont(Tokens::Typography::caption2());
  for (const int mark : {-90, -70, -50}) {
    painter.setPen(QPen(grid, 1));
    painter.drawLine(QPointF(plot.left(), y(mark)), QPointF(plot.right(), y(mark)));
    painter.setPen(secondary);
    painter.drawText(QRectF(plot.right() + 4, y(mark) - 8, labelWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(uiText("%@ dBm", std::to_string(mark))));
  }
  // Time marks, written once when the chart was made.
  painter.setFont(axisFont);
  for (const auto& [mark, text] : marks_) {
    const double at = x(mark);
    painter.setPen(QPen(grid, 1));
    painter.drawLine(QPointF(at, plot.top()), QPointF(at, plot.bottom() + 3));
    painter.setPen(secondary);
    // The box reaches 40 points to each side of the mark, which centres the text under its line.
    painter.drawText(QRectF(at - 40, plot.bottom() + 4, 80, metrics.height()), Qt::AlignHCenter | Qt::AlignTop, text);
  }
  // The lines, one per run: a gap in the recording breaks the line.
  painter.setPen(
      QPen(Tokens::Colors::metric(MetricTab::network, scheme), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // One polygon serves all runs, cleared for each, so its points never carry over into the next
  // run.
  QPolygonF line;
  for (const auto& run : runs_) {
    line.clear();
    line.reserve(static_cast<qsizetype>(run.size()));
    for (const auto& reading : run)
      line.append(QPointF(x(core::referenceSeconds(reading.at)), y(static_cast<double>(reading.rssi))));
    // A week of minutes puts many readings on each column of pixels, and a
    // signal that swings among them would be stroked up and down the plot
    // thousands of times: the line keeps a few points a column and each
    // column's swings are drawn as one bar.
    LongLines::strokeSwings(painter, LongLines::thinned(line));
  }
  // The weak line.
  auto orange = Tokens::Colors::system(SystemColor::orange, scheme);
  orange.setAlphaF(0.75);
  QPen weak(orange, 1);
  weak.setDashPattern({3, 3});
  painter.setPen(weak);
  // Uses the same `weakBelow` as the summary's count, so the readings counted as weak are those
  // below this line.
  painter.drawLine(QPointF(plot.left(), y(weakBelow)), QPointF(plot.right(), y(weakBelow)));
}

// ---- Card ----------------------------------------------------------------------

NetworkHistoryCard::NetworkHistoryCard(NetworkHistoryModel& model, NetworkHistoryCardContext context, QWidget* parent)
    : QWidget(parent), model_(model), context_(std::move(context)) {
  // Builds the parts that stay for the card's whole life: the header with its summary place and
  // span buttons, and the empty body. What depends on the data is left to `rebuild`.
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(16);
  auto* header = NetworkCardParts::row(12);
  header->addWidget(NetworkCardParts::label(uiText("Wi-Fi and networks"), Tokens::Typography::headline()));
  // Takes the stretch of the header, so the span buttons stay at the right even while there is no
  // summary in it.
  summary_ = new QWidget;
  summary_->setLayout(NetworkCardParts::row(0));
  header->addWidget(summary_, 1);
  spans_ = new QButtonGroup(this);
  spans_->setExclusive(true);
  auto* picker = NetworkCardParts::row(0);
  for (const auto span : {NetworkHistoryModel::Span::day, NetworkHistoryModel::Span::week}) {
    auto* button = new QToolButton;
    button->setText(QString::fromStdString(span == NetworkHistoryModel::Span::day ? uiText("Day") : uiText("Week")));
    button->setCheckable(true);
    button->setChecked(model_.span() == span);
    // The button's id is the span's own value, which lets the click handler cast the id straight
    // back.
    spans_->addButton(button, static_cast<int>(span));
    picker->addWidget(button);
  }
  // Needs one of the two spans to have the value 0, since ids are span values and an unknown id
  // gives a null button.
  spans_->button(0)->setAccessibleDescription(QString::fromStdString(uiText("Span")));
  connect(spans_, &QButtonGroup::idClicked, this,
          [this](int id) { model_.setSpan(static_cast<NetworkHistoryModel::Span>(id)); });
  header->addLayout(picker);
  column->addLayout(header);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(16);
  column->addLayout(body_);
  connect(&model_, &NetworkHistoryModel::wifiChanged, this, &NetworkHistoryCard::rebuild);
  connect(&model_, &NetworkHistoryModel::stretchesChanged, this, &NetworkHistoryCard::rebuild);
  connect(&model_, &NetworkHistoryModel::loadedChanged, this, &NetworkHistoryCard::rebuild);
  // The span can also change from outside the buttons, so the matching one is checked here.
  // `setChecked` sends no `idClicked`, so this doesn't call `setSpan` again.
  connect(&model_, &NetworkHistoryModel::spanChanged, this, [this] {
    if (auto* button = spans_->button(static_cast<int>(model_.span()))) button->setChecked(true);
    restart();
  });
  // Fills the card from what the model already holds, without waiting for its first signal.
  rebuild();
}

void NetworkHistoryCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

// Throws away the summary and the body and makes them anew. A pointer to one of these widgets must
// not be kept between calls.
void NetworkHistoryCard::rebuild() {
  const auto subheadline = Tokens::Typography::subheadline();
  discardLayoutItems(*summary_->layout());
  // Needs both readings and a finished load, so the summary never stands beside the busy
  // indicator.
  if (const auto summary = NetworkHistoryTexts::signalSummary(model_.wifi()); summary && model_.loaded()) {
    // One line, cut at its end on a narrow card (the whole text in its tooltip).
    auto* line = new NetworkCardParts::TailElidedLine(subheadline, Ink::secondary);
    line->setLine(QString::fromStdString(*summary));
    summary_->layout()->addWidget(line);
  }
  discardLayoutItems(*body_);
  if (!model_.loaded()) {
    body_->addWidget(NetworkCardParts::busyIndicator());
    return;
  }
  // A line needs two points, so with fewer readings a sentence takes the chart's place. The list
  // of networks below is shown either way.
  if (model_.wifi().size() < 2)
    body_->addWidget(NetworkCardParts::label(
        uiText("Wi-Fi's signal is recorded each minute the computer is on Wi-Fi. Check back in a while."), subheadline,
        Ink::tertiary, true));
  else
    body_->addWidget(new WiFiSignalChart(model_.wifi()));
  if (model_.stretches().empty()) return;
  auto* list = new QVBoxLayout;
  list->setSpacing(8);
  list->addWidget(NetworkCardParts::label(uiText("Networks this week"), subheadline, Ink::secondary));
  for (const auto& stretch : model_.stretches()) {
    auto* row = NetworkCardParts::row(12);
    const bool offline = stretch.session.kind == core::NetworkKind::offline;
    auto* symbol = NetworkCardParts::symbol(NetworkHistoryTexts::symbol(stretch.session.kind),
                                            offline ? Tokens::Colors::system(SystemColor::orange, desktopColorScheme())
                                                    : NetworkCardParts::inkColor(Ink::secondary),
                                            16);
    // A fixed box of 20 points, the 16 of the symbol and 2 at each side, lines up the titles of
    // all rows.
    auto* symbolBox = new QWidget;
    auto* boxRow = new QHBoxLayout(symbolBox);
    boxRow->setContentsMargins(2, 0, 2, 0);
    boxRow->addWidget(symbol);
    symbolBox->setFixedWidth(20);
    row->addWidget(symbolBox);
    auto* title = NetworkCardParts::label(core::title(stretch.session.kind), subheadline);
    title->setMinimumWidth(110);
    row->addWidget(title);
    // The time and the apps share the room left; on a narrow page the time
    // is cut at its end, its whole text in its tooltip.
    auto* time = new NetworkCardParts::TailElidedLine(subheadline, Ink::secondary);
    time->setLine(QString::fromStdString(NetworkHistoryTexts::timeText(stretch.session)));
    row->addWidget(time, 1);
    // Without traffic the row has neither apps nor an amount, and the time gets all the remaining
    // width.
    if (stretch.bytes > 0) {
      std::vector<std::string> names;
      for (const auto& app : stretch.apps) names.push_back(app.app.name);
      auto* apps = new CardElidedLabel(core::Formatters::andList(names), subheadline, true, Qt::ElideRight);
      apps->setAlignment(Qt::AlignRight);
      row->addWidget(apps, 1);
      auto* bytes = NetworkCardParts::label(core::Formatters::bytes(stretch.bytes), subheadline);
      bytes->setMinimumWidth(64);
      bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      row->addWidget(bytes);
    }
    list->addLayout(row);
  }
  body_->addLayout(list);
}

// The first show, and each one after a hide, starts a new chain of passes. `shown_` keeps a
// repeated show event from starting another.
void NetworkHistoryCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_) {
    shown_ = true;
    restart();
  }
}

void NetworkHistoryCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  shown_ = false;
  // Outdates the callbacks still on their way: they carry the old number and stop when they
  // compare it.
  ++loop_;
}

// Starts a new chain and ends the one before. If `loop_` goes from 3 to 4, a timer still waiting
// with 3 finds the numbers unequal and does nothing. On a hidden card it does nothing, as the next
// show starts loading anyway.
void NetworkHistoryCard::restart() {
  if (shown_) pass(++loop_);
}

// One round: load, wait for the reload interval, then call itself with the same number. The wait
// is set up only in the load's callback, so a slow load delays the next round instead of
// overlapping it.
void NetworkHistoryCard::pass(std::uint64_t loop) {
  if (!shown_ || loop != loop_) return;
  // The callbacks may outlive the card. The guarded pointer turns null when the card is destroyed,
  // so it is tested before anything else.
  QPointer<NetworkHistoryCard> self(this);
  model_.load(context_.history ? context_.history() : nullptr,
              context_.now ? context_.now() : core::ReferenceClock::now(), [self, loop] {
                // Checked again, because the card may have been hidden or restarted during the
                // load. Without a timer in the context the load happens once and isn't repeated.
                if (!self || !self->shown_ || loop != self->loop_ || !self->context_.timing.timer) return;
                self->context_.timing.timer(std::chrono::seconds(static_cast<int>(NetworkHistoryModel::reloadSeconds)),
                                            [self, loop] {
                                              if (self) self->pass(loop);
                                            });
              });
}

}  // namespace ombrelith::ui
